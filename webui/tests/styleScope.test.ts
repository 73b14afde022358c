// Every page's stylesheet is scoped to the page: each of its rules names a
// class that no other stylesheet uses, so it can only match inside the
// page's own markup; and no page's markup (nor a shared component's) carries
// a class that only another page styles. The shared look (look/) and the
// shared components (components/) are styled for use everywhere.
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";

const SOURCE = path.resolve(__dirname, "../src");

function filesUnder(folder: string, pattern: RegExp): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) return filesUnder(full, pattern);
    return pattern.test(entry.name) ? [full] : [];
  });
}

// The page (or frame part) a file belongs to; null for the shared look and
// the shared components.
function scopeOf(file: string): string | null {
  const [top, second] = path.relative(SOURCE, file).split(path.sep);
  if (top === "look" || top === "components") return null;
  return top === "pages" ? `pages/${second}` : top;
}

function selectorsOf(css: string): string[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, "").replace(/@keyframes[^{]*\{(?:[^{}]*\{[^{}]*\})*[^{}]*\}/g, "");
  return [...text.matchAll(/([^{}]+)\{/g)]
    .map((match) => match[1].trim())
    .filter((selector) => !selector.startsWith("@"))
    .flatMap((selector) => selector.split(",").map((part) => part.trim()));
}

const classesIn = (selector: string) => [...selector.matchAll(/\.([a-zA-Z_][\w-]*)/g)].map((match) => match[1]);

const stylesheets = filesUnder(SOURCE, /\.css$/).map((file) => ({
  file: path.relative(SOURCE, file),
  scope: scopeOf(file),
  selectors: selectorsOf(readFileSync(file, "utf8")),
}));

// Class name → the scopes whose stylesheets use it ("shared" for the look
// and the components).
const usedBy = new Map<string, Set<string>>();
for (const sheet of stylesheets)
  for (const selector of sheet.selectors)
    for (const name of classesIn(selector)) {
      if (!usedBy.has(name)) usedBy.set(name, new Set());
      usedBy.get(name)!.add(sheet.scope ?? "shared");
    }

// The class names in a file's string literals, leaving out import paths and
// selectors that look for another part's element (those are not markup).
function markupWords(file: string): Set<string> {
  const text = readFileSync(file, "utf8").replace(/(?:import|export)[^;]*?from\s*"[^"]*";/g, "");
  return new Set(
    [...text.matchAll(/"([^"\n]*)"|`([^`]*)`|'([^'\n]*)'/g)]
      .map((match) => match[1] ?? match[2] ?? match[3])
      .filter((literal) => !/^[.[#]/.test(literal.trim()))
      .flatMap((literal) => literal.split(/[^\w-]+/)),
  );
}

const markupFiles = filesUnder(SOURCE, /\.tsx$/);

// A class a shared component renders is the component's, wherever a page
// styles it inside its own elements.
for (const file of markupFiles.filter((f) => scopeOf(f) === null))
  for (const word of markupWords(file)) usedBy.get(word)?.add("shared");

// State classes ("is-open", "has-claimable") only qualify another class.
const ownedBy = (name: string): string | null => {
  if (/^(is|has)-/.test(name)) return null;
  const scopes = usedBy.get(name);
  return scopes && scopes.size === 1 ? [...scopes][0] : null;
};

describe("page styles", () => {
  it("anchor every rule on a class of their own page", () => {
    const loose = stylesheets
      .filter((sheet) => sheet.scope !== null)
      .flatMap((sheet) =>
        sheet.selectors
          .filter((selector) => !classesIn(selector).some((name) => ownedBy(name) === sheet.scope))
          .map((selector) => `${sheet.file}: ${selector}`),
      );
    expect(loose).toEqual([]);
  });

  it("are never reached by another page's markup", () => {
    const borrowed = markupFiles.flatMap((file) => {
      const scope = scopeOf(file);
      return [...markupWords(file)]
        .filter((word) => {
          const owner = ownedBy(word);
          return owner !== null && owner !== "shared" && owner !== scope;
        })
        .map((word) => `${path.relative(SOURCE, file)}: ${word} (styled by ${ownedBy(word)})`);
    });
    expect(borrowed).toEqual([]);
  });
});
