/// <reference types="vitest/config" />
import { defineConfig } from "vite";

export default defineConfig({
  esbuild: { jsx: "automatic" },
  build: {
    // Fonts stay files of their own: the page's content policy and the asset table want
    // every file addressable, none inlined.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    // One bundle embedded in the executable, read from memory: its size is no download.
    chunkSizeWarningLimit: 1024,
    rollupOptions: {
      // The motion library marks its modules "use client" for server rendering; a page bundle
      // has nothing to do with that mark.
      onwarn(warning, warn) {
        if (warning.code !== "MODULE_LEVEL_DIRECTIVE") warn(warning);
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["test/**/*.test.{ts,tsx}"],
    // The control styles are read as text by the tests that need real rules.
    css: { include: [/controls\.css/] },
  },
});
