// The model drop-down of a thread header and of the settings dialog.
import type { ProviderStatus } from "../records/records";
import { modelChoices } from "./modelOptions";

export interface ModelSelectProps {
  value: string;
  onChange: (value: string) => void;
  providers: ProviderStatus[];
  ariaLabel: string;
  className?: string;
  emptyLabel?: string;
}

export function ModelSelect({ value, onChange, providers, ariaLabel, className, emptyLabel }: ModelSelectProps) {
  const { leading, groups } = modelChoices(value, providers, emptyLabel);
  return (
    <select className={className} aria-label={ariaLabel} value={value} onChange={(event) => onChange(event.target.value)}>
      {leading.map((option) => (
        <option key={`lead:${option.value}`} value={option.value}>
          {option.label}
        </option>
      ))}
      {groups.map((group, index) => (
        <optgroup key={`${index}:${group.label}`} label={group.label}>
          {group.options.map((option) => (
            <option key={option.value} value={option.value} disabled={option.disabled}>
              {option.label}
            </option>
          ))}
        </optgroup>
      ))}
    </select>
  );
}
