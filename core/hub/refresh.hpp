#pragma once
// The status refresh: every provider but the debug row is checked again, the hub's entries and
// agent handles are brought up to date, and the new list comes back. It never fails as a
// whole: each problem becomes the state and detail of the provider concerned.
#include <vector>

#include "core/hub/hub.hpp"
#include "core/providers/provider_status.hpp"

namespace ramifex::hub {

// Blocking, for as long as the slowest check (at most about 20 s after the command-line
// checks). Runs on a task thread of its own, never on the blocking pool (it waits for pool
// work) and never on the GUI thread. Refreshes, and key saves, run one after the other.
std::vector<providers::ProviderStatus> refresh_provider_statuses(Hub& hub);

}  // namespace ramifex::hub
