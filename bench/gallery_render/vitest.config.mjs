// The gallery benchmark runs in the interface's own packages: the root is
// webui/, and the packages this folder imports resolve from there. The file
// imports nothing itself, so it loads from outside webui/ as it is.
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const webui = path.resolve(here, "../../webui");

export default {
  root: webui,
  esbuild: { jsx: "automatic" },
  mode: "production",
  define: { "process.env.NODE_ENV": JSON.stringify("production") },
  resolve: { dedupe: ["react", "react-dom", "vitest"] },
  server: { fs: { allow: [webui, here] } },
  test: {
    dir: here,
    environment: "jsdom",
    css: false,
    benchmark: { include: ["*.bench.tsx"] },
  },
};
