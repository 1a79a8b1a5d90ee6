/*
 * Passes the application's requests on to the hub module's free functions of the same names,
 * giving them the hub this object holds. It adds no lock, cache or error handling of its own, so
 * waiting, thread safety and repeated stopping calls rest on those functions.
 */
#include "app/provider_hub.hpp"

#include "core/hub/refresh.hpp"

namespace ramifex::app {

std::vector<providers::ProviderStatus> HubOfApp::provider_statuses() { return hub::provider_statuses(*hub_); }

std::vector<providers::ProviderStatus> HubOfApp::refresh_provider_statuses() {
  return hub::refresh_provider_statuses(*hub_);
}

engine::ProviderRegistry HubOfApp::build_provider_registry() { return hub::build_provider_registry(*hub_); }

bool HubOfApp::hub_has_model(std::string_view model_ref) { return hub::hub_has_model(*hub_, model_ref); }

std::string HubOfApp::default_model() { return hub::default_model(*hub_); }

std::optional<std::string> HubOfApp::default_title_model() { return hub::default_title_model(*hub_); }

void HubOfApp::cancel_sign_ins_and_wait(std::chrono::milliseconds limit) {
  hub::cancel_sign_ins_and_wait(*hub_, limit);
}

void HubOfApp::hub_shutdown() { hub::hub_shutdown(*hub_); }

}  // namespace ramifex::app
