/*
 * Replaces the engine's provider registry first, then its title model, asking the hub both times.
 * The settings file is read but not written, so a saved model that is unavailable now stays there
 * and can take effect at a later reload.
 */
#include "app/settings_reload.hpp"

#include "app/settings.hpp"
#include "core/engine/identity.hpp"

namespace ramifex::app {

void reload_settings(const AppState& state, engine::Engine& engine) {
  engine::ProviderRegistry registry = state.hub->build_provider_registry();
  // The old registry is dropped after the lock is released.
  std::swap(*engine.registry->write(), registry);
  AppSettings settings = load_settings(state.data_folder);
  std::optional<std::string> title_model;
  if (settings.title_model && state.hub->hub_has_model(*settings.title_model)) {
    title_model = std::move(settings.title_model);
  } else {
    title_model = state.hub->default_title_model();
  }
  engine::set_title_model(engine, std::move(title_model));
}

}  // namespace ramifex::app
