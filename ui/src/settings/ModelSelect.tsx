// The model drop-down over the providers' models: the ready providers' models by provider, the
// others as a disabled line saying why, and the current value even when no provider offers it.
import type { ProviderStatus } from "../commands/records";

export interface ModelSelectProps {
  value: string;
  onChange: (value: string) => void;
  providers: ProviderStatus[];
  ariaLabel: string;
  className?: string;
  emptyLabel?: string;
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

// "{provider} · {model}" for the first provider listing the reference, else the reference.
export function modelLabel(modelRef: string, providers: ProviderStatus[]): string {
  for (const provider of providers) {
    const model = provider.models.find((entry) => entry.modelRef === modelRef);
    if (model) return `${provider.label} · ${model.label}`;
  }
  return modelRef;
}

export function ModelSelect({ value, onChange, providers, ariaLabel, className, emptyLabel }: ModelSelectProps) {
  const offered = providers.filter((provider) => provider.state === "ready").flatMap((provider) => provider.models.map((model) => model.modelRef));
  return (
    <select className={className} aria-label={ariaLabel} value={value} onChange={(event) => onChange(event.target.value)}>
      {emptyLabel !== undefined && <option value="">{emptyLabel}</option>}
      {value !== "" && !offered.includes(value) && <option value={value}>{modelLabel(value, providers)}</option>}
      {providers.map((provider) => (
        <optgroup key={provider.id} label={provider.label}>
          {provider.state === "ready" && provider.models.length > 0 ? (
            provider.models.map((model) => (
              <option key={model.modelRef} value={model.modelRef}>
                {model.label}
              </option>
            ))
          ) : (
            <option value={`unavailable:${provider.id}`} disabled>
              {`${provider.label} — ${stateText(provider)}`}
            </option>
          )}
        </optgroup>
      ))}
    </select>
  );
}
