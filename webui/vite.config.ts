/// <reference types="vitest/config" />
import { defineConfig } from "vite";

// One script bundle, one worker, one stylesheet, every asset a file of its
// own: the program embeds the output and serves it under a policy that
// admits exactly these scripts, so nothing may be inlined or split. The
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
        inlineDynamicImports: true,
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
