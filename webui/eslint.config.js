// The interface's lint: TypeScript's recommended rules, the rules of hooks,
// and the import zones that keep the folders in their layers. From the
// bottom: services (with generated/, types/, stores/, notices/), workers,
// look and assets know nothing of the interface above them; components are
// the shared pieces the features are built from; each page under pages/ and
// the developer console are features, which import shared code and never
// each other; the frame holds the pages; main starts it all.
//
// An import is named by its relative path, so a zone is written as the
// number of "../" that reaches src/ from a file's depth under it.
import fs from "node:fs";
import path from "node:path";

import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

const SOURCES = "{ts,tsx}";
const MAX_DEPTH = 6;

// The folders directly under src/ that a file of `folder` may not import.
const FORBIDDEN = {
  services: ["components", "pages", "devconsole", "frame", "main"],
  workers: ["components", "pages", "devconsole", "frame", "main"],
  look: ["components", "pages", "devconsole", "frame", "main"],
  components: ["pages", "devconsole", "frame", "main"],
  devconsole: ["pages", "frame", "main"],
  pages: ["devconsole", "frame", "main"],
  frame: ["main"],
};

const up = (levels) => "(\\./)?" + "\\.\\./".repeat(levels);

// One block a folder and depth: `depth` 1 is a file directly in the folder.
function zoneBlocks(folder, forbidden) {
  const blocks = [];
  for (let depth = 1; depth <= MAX_DEPTH; depth += 1) {
    blocks.push({
      files: [`src/${folder}/${"*/".repeat(depth - 1)}*.${SOURCES}`],
      rules: {
        "no-restricted-imports": [
          "error",
          {
            patterns: [
              {
                regex: `^${up(depth)}(${forbidden.join("|")})(/|$)`,
                message: `src/${folder} sits below ${forbidden.join(", ")}: move what both need to components or services.`,
              },
            ],
          },
        ],
      },
    });
  }
  return blocks;
}

// A page reaches another page's folder from src/pages/<page>/... by going up
// to src/pages and down again.
function pageBlocks() {
  const pages = fs
    .readdirSync(path.join(import.meta.dirname, "src/pages"), { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => entry.name);
  const blocks = [];
  for (const page of pages) {
    for (let depth = 2; depth <= MAX_DEPTH; depth += 1) {
      blocks.push({
        files: [`src/pages/${page}/${"*/".repeat(depth - 2)}*.${SOURCES}`],
        rules: {
          "no-restricted-imports": [
            "error",
            {
              patterns: [
                {
                  regex: `^${up(depth)}(${FORBIDDEN.pages.join("|")})(/|$)`,
                  message: `src/pages sits below ${FORBIDDEN.pages.join(", ")}: move what both need to components or services.`,
                },
                {
                  regex: `^(${up(depth - 1)}|${up(depth)}pages/)(?!${page}(/|$))[^./][^/]*(/|$)`,
                  message: "Pages do not import each other: move what both need to components or services.",
                },
              ],
            },
          ],
        },
      });
    }
  }
  return blocks;
}

export default tseslint.config(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: [`**/*.${SOURCES}`],
    plugins: { "react-hooks": reactHooks },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      // An effect whose late answers are dropped (useStandingEffect) names
      // what it reads as useEffect does.
      "react-hooks/exhaustive-deps": ["error", { additionalHooks: "^useStandingEffect$" }],
      // A parameter or binding that is there for its position says so
      // with a leading underscore, as the compiler's own check allows.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", destructuredArrayIgnorePattern: "^_", caughtErrors: "none" },
      ],
    },
  },
  ...Object.entries(FORBIDDEN)
    .filter(([folder]) => folder !== "pages")
    .flatMap(([folder, forbidden]) => zoneBlocks(folder, forbidden)),
  ...pageBlocks(),
);
