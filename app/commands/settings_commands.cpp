/*
 * Answers the commands that read and change two files in the data folder, one for settings and one
 * for view state. Every change goes through change_settings or change_view_state, which hold that
 * file's lock from load to save, so handlers only supply the edit. A handler rejects with the
 * first failure's sentence, otherwise it resolves with JSON text. The viewport commands first turn
 * the open canvas's folder into a key, so they need an open canvas; the settings and the map flag
 * do not.
 */
#include "app/commands/settings_commands.hpp"

#include <filesystem>
#include <functional>
#include <mutex>
#include <utility>

#include "app/settings.hpp"
#include "core/engine/identity.hpp"
#include "core/json/stream_writer.hpp"

namespace ramifex::app::commands {

namespace fs = std::filesystem;

namespace {

// Reads "settings.json", changes it and writes it whole under the settings lock; the settings
// as saved, or the save's sentence.
std::expected<AppSettings, std::string> change_settings(const fs::path& data_folder,
                                                        const std::function<void(AppSettings&)>& change) {
  // Held from load to save: released in between, two commands could load the same settings and the
  // later save would drop the earlier change.
  std::lock_guard lock(settings_lock());
  AppSettings settings = load_settings(data_folder);
  change(settings);
  if (auto saved = save_settings(data_folder, settings); !saved) return std::unexpected(saved.error());
  return settings;
}

// As change_settings, for "view-state.json" under the view-state lock.
std::expected<void, std::string> change_view_state(const fs::path& data_folder,
                                                   const std::function<void(store::ViewStateFile&)>& change) {
  std::lock_guard lock(store::view_state_lock());
  store::ViewStateFile state = store::load_view_state(data_folder);
  change(state);
  return store::save_view_state(data_folder, state);
}

void settings_get(CommandCall& call) {
  call.reply.resolve_text(serialize_settings(load_settings(call.state->data_folder)));
}

// Saves the choice first and tells the running engine second, so a failed save leaves the engine
// with the title model it had.
void title_model_set(CommandCall& call) {
  const std::string* given = call.args.find<std::string>("titleModel");
  // A missing argument is saved as no choice, which clears an earlier one.
  std::optional<std::string> title_model = given ? std::optional<std::string>(*given) : std::nullopt;
  auto saved = change_settings(call.state->data_folder,
                               [&title_model](AppSettings& settings) { settings.title_model = title_model; });
  if (!saved) return call.reply.reject(saved.error());
  // After the settings lock: the engine's title-model slot has a lock of its own.
  if (auto engine = open_canvas(*call.state)) {
    ProviderHub& hub = *call.state->hub;
    // A model the hub lacks is still saved and still answered. With "p:m" chosen and not offered,
    // the settings keep "p:m" while the engine gets the hub's default.
    const bool offered = title_model && hub.hub_has_model(*title_model);
    engine::set_title_model(**engine, offered ? std::move(title_model) : hub.default_title_model());
  }
  call.reply.resolve_text(serialize_settings(*saved));
}

void theme_set(CommandCall& call) {
  const Theme theme = call.args.get<Theme>("theme");
  auto saved = change_settings(call.state->data_folder, [theme](AppSettings& settings) { settings.theme = theme; });
  if (!saved) return call.reply.reject(saved.error());
  call.reply.resolve_text(serialize_settings(*saved));
}

// The open canvas's key in "view-state.json", or "No canvas is open.". The folder is copied
// under the identity mutex and keyed after it is released.
std::expected<std::string, std::string> open_canvas_key(const AppState& state) {
  auto engine = open_canvas(state);
  if (!engine) return std::unexpected(engine.error());
  // The guard is a temporary that ends with this statement, so the path has to be copied here
  // rather than held by reference.
  const fs::path folder = (*engine)->identity->lock()->folder_path;
  return store::viewport_key(folder);
}

void view_prefs_get(CommandCall& call) {
  auto key = open_canvas_key(*call.state);
  if (!key) return call.reply.reject(key.error());
  const store::ViewStateFile state = store::load_view_state(call.state->data_folder);
  // A canvas whose camera was never saved is no error: the map flag is still answered, with a null
  // viewport.
  auto viewport = state.viewports.find(*key);
  call.reply.resolve_text(view_prefs_json(
      state.map_open, viewport != state.viewports.end() ? std::optional(viewport->second) : std::nullopt));
}

void viewport_set(CommandCall& call) {
  const store::Viewport viewport = call.args.get<store::Viewport>("viewport");
  // Resolved before the view-state lock is taken, so the identity mutex is never requested by this
  // command while that lock is held.
  auto key = open_canvas_key(*call.state);
  if (!key) return call.reply.reject(key.error());
  auto saved = change_view_state(call.state->data_folder, [&](store::ViewStateFile& state) {
    // Replaces this canvas's camera if it has one; the entries of other canvases go back as they
    // were loaded.
    state.viewports.insert_or_assign(*key, viewport);
  });
  if (!saved) return call.reply.reject(saved.error());
  call.reply.resolve_text("null");
}

// One flag serves all canvases, so this works with none open.
void map_open_set(CommandCall& call) {
  const bool open = call.args.get<bool>("open");
  auto saved =
      change_view_state(call.state->data_folder, [open](store::ViewStateFile& state) { state.map_open = open; });
  if (!saved) return call.reply.reject(saved.error());
  call.reply.resolve_text("null");
}

}  // namespace

std::string view_prefs_json(bool map_open, const std::optional<store::Viewport>& viewport) {
  std::string text;
  json::StreamWriter out(text, json::StreamWriter::Style::Compact);
  out.begin_object();
  out.key("mapOpen");
  out.boolean(map_open);
  // The key is written before the branch, so both branches must write exactly one value after it.
  out.key("viewport");
  if (viewport) {
    out.begin_object();
    out.key("x");
    out.number(viewport->x);
    out.key("y");
    out.number(viewport->y);
    out.key("zoom");
    out.number(viewport->zoom);
    out.end_object();
  } else {
    out.null();
  }
  out.end_object();
  return text;
}

void register_settings_commands(CommandBodies& bodies) {
  bodies.emplace("settings_get", settings_get);
  bodies.emplace("title_model_set", title_model_set);
  bodies.emplace("theme_set", theme_set);
  bodies.emplace("view_prefs_get", view_prefs_get);
  bodies.emplace("viewport_set", viewport_set);
  bodies.emplace("map_open_set", map_open_set);
}

}  // namespace ramifex::app::commands
