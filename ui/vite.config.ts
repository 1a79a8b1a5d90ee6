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
  },
  test: {
    environment: "jsdom",
    include: ["test/**/*.test.{ts,tsx}"],
    // The control styles are read as text by the tests that need real rules.
    css: { include: [/controls\.css/] },
  },
});
