/*
 * Assembles the application in dependency order: folders, hub, updater, shared state, menu and
 * finally the background tasks. Only the folder look-ups report failure, and they come before
 * anything is registered or started. Later menu choices reach the updater through the handle's
 * state registry.
 */
#include "app/setup.hpp"

#include <fmt/format.h>

#include "app/app_events.hpp"
#include "app/app_state.hpp"
#include "app/update/updates.hpp"
#include "core/rt/task.hpp"
#include "platform/dirs/dirs.hpp"
#include "platform/keyring/keychain_store.hpp"

namespace ramifex::app {

namespace {

constexpr std::string_view kScratchFolder = "cli-scratch";
constexpr std::string_view kCodexHome = "codex-home";
constexpr std::string_view kClaudeProgramVariable = "RAMIFEX_CLAUDE_BIN";
constexpr std::string_view kCodexProgramVariable = "RAMIFEX_CODEX_BIN";

// The value becomes a path as it stands, without a check that the program exists.
std::optional<std::filesystem::path> program_override(const rt::Environment& environment, std::string_view name) {
  auto value = environment.get(name);
  return value ? std::optional<std::filesystem::path>(*value) : std::nullopt;
}

}  // namespace

HubFactory real_hub_factory(const rt::Environment& environment, std::string bundle_id) {
  // The environment is captured by reference and must outlive the returned factory; the bundle id
  // is owned by it.
  return [&environment, bundle_id = std::move(bundle_id)](HubSetup setup) -> std::shared_ptr<ProviderHub> {
    hub::HubConfig config = hub_config_from_environment(environment, std::move(setup));
    // Copied out first, so that nothing reads `config` once it has been handed over by move.
    const bool debug = config.debug;
    auto hub = std::make_shared<hub::Hub>(std::move(config), initial_hub_entries(debug),
                                          std::make_shared<keyring::KeychainStore>(bundle_id));
    return std::make_shared<HubOfApp>(std::move(hub));
  };
}

std::string setup_failed_message(std::string_view reason) { return fmt::format("Failed to setup app: {}", reason); }

shell::MenuBar menu_with_update_item(shell::MenuBar menu) {
  if (menu.empty()) return menu;
  auto& items = menu.front().items;
  // With the items A and B the new one lands at index 1, giving A, new, B. An empty submenu needs
  // its own case, because begin() + 1 would lie past the end.
  const auto at = items.empty() ? items.end() : items.begin() + 1;
  items.insert(at, shell::MenuItem{std::string(kCheckUpdatesId), std::string(kCheckUpdatesText), ""});
  return menu;
}

std::expected<void, std::string> setup_app(const std::shared_ptr<AppHandle>& app, const SetupInputs& inputs) {
  auto cache = dirs::cache_dir(inputs.bundle_id);
  if (!cache) return std::unexpected(std::string(kNoHomeFolder));
  auto local_data = dirs::data_dir(inputs.bundle_id);
  if (!local_data) return std::unexpected(std::string(kNoHomeFolder));
  HubSetup setup{
      .scratch_folder = *cache / kScratchFolder,
      .codex_home = *local_data / kCodexHome,
      .claude_program = program_override(*inputs.environment, kClaudeProgramVariable),
      .codex_program = program_override(*inputs.environment, kCodexProgramVariable),
  };
  auto data_folder = dirs::data_dir(inputs.bundle_id);
  if (!data_folder) return std::unexpected(std::string(kNoHomeFolder));

  std::shared_ptr<ProviderHub> hub = inputs.make_hub(std::move(setup));
  // An empty factory gives a null backend. The Updates object is still created and registered,
  // with false as its last argument, so the menu handler can find it.
  std::shared_ptr<UpdateBackend> backend = inputs.make_update_backend ? inputs.make_update_backend() : nullptr;
  // The listener holds the handle weakly: the handle's registry holds the updater.
  auto updates = app->state().manage(std::make_shared<Updates>(
      std::string(inputs.version), backend,
      [weak = std::weak_ptr<AppHandle>(app)](const UpdateStatus& status) {
        if (auto handle = weak.lock()) emit_update_changed(*handle, status);
      },
      backend != nullptr));
  // The receiver goes into AppState and the sender to the start-up check, so holders of the state
  // can watch a value that starts as false.
  auto [checked_sender, checked_receiver] = rt::make_watch(false);
  auto state = app->state().manage(std::make_shared<AppState>(*data_folder, hub, checked_receiver));

  inputs.install_menu(menu_with_update_item(shell::standard_menu(inputs.product_name)));

  if (updates->enabled) {
    rt::spawn("update-loop", [updates] { update_loop(*updates, rt::CancelToken()); });
  }
  // The task shares ownership of the handle and the hub, so both last until it ends even though
  // set-up returns at once. The lambda is mutable because it moves the sender out.
  rt::spawn("provider-check", [app, hub = state->hub, sender = std::move(checked_sender)]() mutable {
    startup_provider_check(*app, *hub, std::move(sender));
  });
  return {};
}

void on_menu_event(AppHandle& app, std::string_view id) {
  if (id != kCheckUpdatesId) return;
  // Until set-up has registered the updater the look-up finds nothing and the choice is ignored.
  if (auto updates = app.state().find<Updates>()) spawn_update_check(std::move(updates));
}

}  // namespace ramifex::app
