#include "core/hub/refresh.hpp"

namespace ramifex::hub {

std::vector<providers::ProviderStatus> refresh_provider_statuses(Hub& hub) {
  std::lock_guard refreshing(hub.refresh_lock);
  return provider_statuses(hub);
}

}  // namespace ramifex::hub
