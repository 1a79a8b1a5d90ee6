/// <reference types="vitest/config" />
import { defineConfig } from "vite";

// The address of the Claude Code install script that the settings show in their install command;
// the build passes the CMake setting RAMIFEX_CLAUDE_INSTALL_URL, tests get the same default.
const claudeInstallUrl = process.env.RAMIFEX_CLAUDE_INSTALL_URL || "https://claude.ai/install.sh";

export default defineConfig({
  esbuild: { jsx: "automatic" },
  define: { __CLAUDE_INSTALL_URL__: JSON.stringify(claudeInstallUrl) },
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
    // CI machines are shared and often loaded: a page test that waits on real timers or a
    // message port must not fail for slowness alone.
    testTimeout: 30_000,
    hookTimeout: 30_000,
    setupFiles: ["test/setup.ts"],
    // The styles read as text by the tests that need real rules.
    css: { include: [/controls\.css/, /blocks\.css/, /markdown\.css/, /palette\.css/] },
  },
});
