// The models a comparison can start: those of ready providers, in provider and model order.
import type { ModelInfo, ProviderStatus } from "../records/records";

export interface CandidateGroup {
  providerId: string;
  label: string;
  models: ModelInfo[];
}

export function compareCandidates(providers: ProviderStatus[]): CandidateGroup[] {
  return providers
    .filter((provider) => provider.state === "ready" && provider.models.length > 0)
    .map((provider) => ({ providerId: provider.id, label: provider.label, models: provider.models }));
}

// Groups with the models whose label or reference holds the filter text; empty groups go.
export function filterCandidates(groups: CandidateGroup[], filter: string): CandidateGroup[] {
  const needle = filter.trim().toLowerCase();
  return groups
    .map((group) => ({
      ...group,
      models: group.models.filter(
        (model) => model.label.toLowerCase().includes(needle) || model.modelRef.toLowerCase().includes(needle),
      ),
    }))
    .filter((group) => group.models.length > 0);
}
