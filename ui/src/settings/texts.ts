// The sentences and labels of the settings dialog.
import type { ProviderStatus } from "../records/records";

export const SETTINGS_TITLE = "Models & keys";
export const FIRST_RUN_TITLE = "Connect a model to get started";
export const FIRST_RUN_INTRO =
  "Ramifex runs on your own Claude or ChatGPT subscription, or an API key. Connect at least one to start.";
export const readyToGo = (label: string) => `Ready to go: ${label} is connected.`;
export const DONE = "Done";
export const CHECK_AGAIN = "Check again";

export const SECTIONS: { kind: ProviderStatus["kind"]; title: string }[] = [
  { kind: "cli", title: "SUBSCRIPTIONS" },
  { kind: "apiKey", title: "API KEYS" },
  { kind: "debug", title: "DEBUG" },
];

export const SUBTITLES: Record<string, string> = {
  "claude-code": "Claude subscription",
  codex: "ChatGPT subscription",
};

export const CHIPS: Record<ProviderStatus["state"], string> = {
  ready: "READY",
  signedOut: "NOT SIGNED IN",
  notInstalled: "NOT INSTALLED",
  noKey: "NO KEY",
  error: "UNAVAILABLE",
};

// Shown and copied for the user to run in a terminal, never run from here. The Claude Code
// script's address is a build setting.
export const INSTALL_COMMANDS: Record<string, string> = {
  "claude-code": `curl -fsSL ${__CLAUDE_INSTALL_URL__} | bash`,
  codex: "npm install -g @openai/codex",
};

export const SIGN_IN = "Sign in";
export const WAITING_FOR_BROWSER = "Waiting for your browser…";
export const OPEN_PAGE_AGAIN = "Open page again";
export const CANCEL = "Cancel";
export const INSTALL_HINT = "Install it in Terminal, then press Check again:";
export const COPY = "Copy";
export const COPIED = "Copied";
export const COPY_FAILED = "Couldn't copy the command. Select it and copy it instead.";
export const COPIED_MS = 2000;

export const REMOVE = "Remove";
export const ADD_KEY = "Add key";
export const REPLACE_KEY = "Replace key";
export const SAVE = "Save";
export const KEY_PLACEHOLDER = "Paste API key";
// A provider named after its API ("Anthropic API") is not given the word twice.
export const keyFieldLabel = (label: string) => (/\bAPI$/.test(label) ? `${label} key` : `${label} API key`);

export const NAMING_MODEL = "Naming model";
export const AUTOMATIC = "Automatic";
export const CANVAS_FOLDER = "Canvas folder";
export const NOT_CHOSEN = "Not chosen yet";
export const CHANGE_FOLDER = "Change…";
