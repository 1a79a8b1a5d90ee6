// Provider statuses as the native side reports them, for the settings tests.
import type { ProviderStatus } from "../src/records/records";

type State = ProviderStatus["state"];

const LABELS: Record<string, [string, ProviderStatus["kind"]]> = {
  "claude-code": ["Claude Code", "cli"],
  codex: ["Codex", "cli"],
  anthropic: ["Anthropic", "apiKey"],
  openai: ["OpenAI", "apiKey"],
  echo: ["Echo", "debug"],
  "other-cli": ["Other agent", "cli"],
};

export function provider(id: string, state: State, detail = `${id} detail`): ProviderStatus {
  const [label, kind] = LABELS[id];
  return {
    id,
    label,
    kind,
    state,
    detail,
    models: state === "ready" ? [{ modelRef: `${id}:model-a`, label: `${label} A`, contextTokens: 200000 }] : [],
  };
}
