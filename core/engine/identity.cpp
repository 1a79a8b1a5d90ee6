/*
 * Holds a requested canvas name until the canvas is idle, then moves the folder to match it. A
 * deferred name shows at once through the display name, while the folder path stays as it was.
 * Applying or taking the request clears it and derives the display name from the canvas path
 * again. Where both locks are needed, the canvas comes before the identity.
 */
#include "core/engine/identity.hpp"

#include <fmt/format.h>

#include "core/engine/busy.hpp"
#include "core/store/package.hpp"

namespace ramifex::engine {
namespace {

// The identity follows the canvas's folder again.
void refresh(CanvasIdentity& identity, const std::filesystem::path& folder) {
  identity.display_name = store::canvas_name_from_path(folder);
  identity.folder_path = folder;
}

}  // namespace

std::string rename_failed_message(std::string_view new_name, std::string_view old_name,
                                  const model::CoreError& error) {
  return fmt::format("Couldn't rename the canvas to “{}”: {}. It keeps the name “{}”.", new_name,
                     model::core_error_clause(error), old_name);
}

void defer_canvas_rename(const Engine& engine, std::string name) {
  auto identity = engine.identity->lock();
  // Copied, because the next line moves the name away.
  identity->display_name = name;
  identity->pending_name = std::move(name);
}

std::optional<RenameOutcome> apply_pending_rename(model::Canvas& canvas, Guarded<BusyMap>& busy_map,
                                                  Guarded<ImportMap>& import_map,
                                                  Guarded<CanvasIdentity>& identity) {
  // Held until return, so it covers the move; a canvas that is not idle keeps its pending name for
  // a later call.
  std::optional<BusyLock> idle = canvas_is_idle(busy_map, import_map);
  if (!idle) return std::nullopt;
  auto locked = identity.lock();
  // Cleared before the move, so a failed rename is reported once and not tried again.
  std::optional<std::string> pending = std::exchange(locked->pending_name, std::nullopt);
  if (!pending) return std::nullopt;
  // Read before the move, because the path may change with it and the failure message needs the
  // old name.
  const std::string old_name = store::canvas_name_from_path(canvas.path);
  auto moved = store::move_canvas(canvas, *pending);
  refresh(*locked, canvas.path);
  if (!moved) return RenameOutcome{RenameOutcome::Failed{rename_failed_message(*pending, old_name, moved.error())}};
  return RenameOutcome{RenameOutcome::Moved{moved->old_path, moved->new_path}};
}

std::optional<std::string> take_pending_rename(const Engine& engine) {
  auto canvas = engine.canvas->lock();
  auto identity = engine.identity->lock();
  identity->display_name = store::canvas_name_from_path(canvas->path);
  return std::exchange(identity->pending_name, std::nullopt);
}

void set_title_model(const Engine& engine, std::optional<std::string> model_reference) {
  *engine.title_model->lock() = std::move(model_reference);
}

std::string canvas_name(const Engine& engine) { return engine.identity->lock()->display_name; }

}  // namespace ramifex::engine
