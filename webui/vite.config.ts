/// <reference types="vitest/config" />
import { defineConfig } from "vite";

// One entry script, a file for each page loaded on its first use, one
// worker, one stylesheet, every asset a file of its own. The program embeds
// every file of the output folder and serves the page under a policy whose
// scripts are 'self' plus the hash of each embedded script, so the chunks
// load like the entry does; nothing may be inlined into the page itself.
// Styles stay in the one stylesheet the page links: each page's rules are
// scoped to its own classes, so their order in it does not matter. The
// product's addresses arrive from the program's build as VITE_QM_* values
// in the environment.
export default defineConfig({
  base: "/",
  esbuild: { jsx: "automatic" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rollupOptions: {
      // Libraries marked for server components carry a directive that means
      // nothing in a client bundle.
      onwarn(warning, warn) {
        if (warning.code !== "MODULE_LEVEL_DIRECTIVE") warn(warning);
      },
      output: {
        // Only the entry is named "index-*"; the files it loads later say
        // they are chunks, whatever module they start with.
        chunkFileNames: "assets/chunk-[name]-[hash].js",
        // The one stylesheet is named after the entry, like the bundle.
        assetFileNames: (asset) =>
          (asset.names ?? []).some((name) => name.endsWith(".css"))
            ? "assets/index-[hash][extname]"
            : "assets/[name]-[hash][extname]",
      },
    },
  },
  worker: { format: "es" },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.{ts,tsx}"],
    setupFiles: ["tests/setup/focusedWindow.ts"],
    css: false,
    // Rendering hundreds of cards in jsdom takes seconds on a busy two-core
    // machine; a test that waits on the clock uses fake timers, so a longer
    // limit only matters for a test that has really hung.
    testTimeout: 30000,
    // Fixed addresses, so routing tests never depend on the build's values.
    env: {
      VITE_QM_SITE_ORIGIN: "https://site.test",
      VITE_QM_COMMUNITY_DOMAIN: "community.test",
      VITE_QM_GAME_ASSETS_HOST: "assets.community.test",
      VITE_QM_GAME_ASSETS_BUCKET_HOST: "assets-bucket.community.test",
      VITE_QM_COMMUNITY_INVITE_URL: "https://invite.test/quillmarsh",
    },
  },
});
