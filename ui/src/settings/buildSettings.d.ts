// Values the build hands to the page (see vite.config.ts).
declare const __CLAUDE_INSTALL_URL__: string;
