// The one-time set-up of the running application, on the main thread before any command is
// served: the folders, the provider hub, AppState, the menu with "Check for Updates…", and
// the start-up provider check.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "app/hub_config.hpp"
#include "app/provider_hub.hpp"
#include "app/update/update_backend.hpp"
#include "core/rt/environment.hpp"
#include "platform/shell/menu.hpp"

namespace ramifex::app {

inline constexpr std::string_view kCheckUpdatesId = "check-updates";
inline constexpr std::string_view kCheckUpdatesText = "Check for Updates…";
inline constexpr std::string_view kNoHomeFolder = "no home folder is set";

// Builds the hub from what set-up resolved; the running application's builds the real one.
using HubFactory = std::function<std::shared_ptr<ProviderHub>(HubSetup setup)>;
// Builds the self-updater; none in a development build, which keeps updates off.
using UpdateBackendFactory = std::function<std::shared_ptr<UpdateBackend>()>;

// The real hub: configuration from the start-up environment, the five first rows, the
// desktop's key store.
HubFactory real_hub_factory(const rt::Environment& environment, std::string bundle_id);

struct SetupInputs {
  std::string_view bundle_id;
  std::string_view product_name;
  const rt::Environment* environment;  // the start-up environment
  HubFactory make_hub;
  std::function<void(shell::MenuBar)> install_menu;
  std::string_view version;  // the running version
  UpdateBackendFactory make_update_backend;
};

// "Failed to setup app: {}"
std::string setup_failed_message(std::string_view reason);

// The standard menu with "Check for Updates…" directly after the first entry of its first
// submenu; unchanged when it has none.
shell::MenuBar menu_with_update_item(shell::MenuBar menu);

std::expected<void, std::string> setup_app(const std::shared_ptr<AppHandle>& app, const SetupInputs& inputs);

// The application's menu handler: "check-updates" starts a manual update check; other ids
// are not the application's.
void on_menu_event(AppHandle& app, std::string_view id);

}  // namespace ramifex::app
