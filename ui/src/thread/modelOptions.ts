// The entries of the model drop-down: the current choice always shows, every ready provider
// offers its models, and any other provider says in one disabled entry why it offers none.
import type { ProviderStatus } from "../records/records";
import { modelLabel } from "./threadRules";

export interface ModelOption {
  value: string;
  label: string;
  disabled?: boolean;
}

export interface ModelGroup {
  label: string;
  options: ModelOption[];
}

export interface ModelChoices {
  leading: ModelOption[];
  groups: ModelGroup[];
}

const STATE_TEXT: Record<ProviderStatus["state"], string> = {
  ready: "ready",
  notInstalled: "not installed",
  signedOut: "not signed in",
  noKey: "no API key",
  error: "unavailable",
};

function stateText(provider: ProviderStatus): string {
  return provider.state === "ready" && provider.models.length === 0 ? "no models" : STATE_TEXT[provider.state];
}

export function modelChoices(value: string, providers: ProviderStatus[], emptyLabel?: string): ModelChoices {
  const offered = new Set(
    providers.filter((provider) => provider.state === "ready").flatMap((provider) => provider.models.map((m) => m.modelRef)),
  );
  const leading: ModelOption[] = [];
  if (emptyLabel !== undefined) leading.push({ value: "", label: emptyLabel });
  if (value !== "" && !offered.has(value)) leading.push({ value, label: modelLabel(value, providers) });
  const groups = providers.map((provider) => ({
    label: provider.label,
    options:
      provider.state === "ready" && provider.models.length > 0
        ? provider.models.map((model) => ({ value: model.modelRef, label: model.label }))
        : [{ value: `unavailable:${provider.id}`, label: `${provider.label} — ${stateText(provider)}`, disabled: true }],
  }));
  return { leading, groups };
}
