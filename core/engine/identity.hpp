#pragma once
// The canvas's display name and the rename that waits until no reply runs and no file is
// being read, and the engine's title-model slot.
#include <optional>
#include <string>
#include <string_view>

#include "core/engine/engine.hpp"
#include "core/engine/event_sink.hpp"
#include "core/model/core_error.hpp"

namespace ramifex::engine {

// "Couldn't rename the canvas to “{}”: {}. It keeps the name “{}”." with the error's own text,
// its final full stops removed.
std::string rename_failed_message(std::string_view new_name, std::string_view old_name,
                                  const model::CoreError& error);

// Keeps a validated name to apply once the canvas is idle (only the latest request counts)
// and shows it as the display name at once.
void defer_canvas_rename(const Engine& engine, std::string name);

// Applies a waiting rename when the canvas is idle, holding the busy map's lock across the
// move so that no reply starts meanwhile; the identity then follows the folder, moved or not.
// Nothing when no rename was due. The caller holds the canvas mutex.
std::optional<RenameOutcome> apply_pending_rename(model::Canvas& canvas, Guarded<BusyMap>& busy_map,
                                                  Guarded<ImportMap>& import_map,
                                                  Guarded<CanvasIdentity>& identity);

// Drops the waiting rename, if any, and returns it; the display name follows the folder again.
std::optional<std::string> take_pending_rename(const Engine& engine);

void set_title_model(const Engine& engine, std::optional<std::string> model_reference);

// A copy of the display name.
std::string canvas_name(const Engine& engine);

}  // namespace ramifex::engine
