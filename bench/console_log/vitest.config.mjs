// The console benchmark runs in the interface's packages like the gallery's.
import path from "node:path";
import { fileURLToPath } from "node:url";

import gallery from "../gallery_render/vitest.config.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

export default {
  ...gallery,
  server: { fs: { allow: [...gallery.server.fs.allow, here] } },
  test: { ...gallery.test, dir: here },
};
