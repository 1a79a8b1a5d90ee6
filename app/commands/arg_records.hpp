// The records that command arguments carry, read from the argument tree with the reader's
// own sentences: window frames, a thread with its frame, where dropped material goes, the
// one-word choices (drop mode, mark, theme) and the map's camera.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/settings.hpp"
#include "core/engine/drop_target.hpp"
#include "core/json/decode.hpp"
#include "core/model/thread_notes.hpp"
#include "core/store/thread_windows.hpp"
#include "core/store/view_state.hpp"

namespace ramifex::app::commands {

inline constexpr std::string_view kFrameExpecting = "struct Frame";
inline constexpr std::string_view kThreadFrameExpecting = "struct ThreadFrame";
inline constexpr std::string_view kDropTargetExpecting = "internally tagged enum DropTarget";
inline constexpr std::string_view kDropTargetThreadExpecting = "struct variant DropTarget::Thread";
inline constexpr std::string_view kDropTargetNewThreadExpecting = "struct variant DropTarget::NewThread";
inline constexpr std::string_view kViewportExpecting = "struct Viewport";

using engine::DropMode;
using engine::DropTarget;

// An object {x, y, w, h} or an array of four 32-bit integers; a number with a fraction or an
// exponent is refused even when whole.
json::Status read_frame(const json::Node& node, store::Frame& out);
// {threadId, frame} or [threadId, frame].
json::Status read_thread_frame(const json::Node& node, store::ThreadFrame& out);
// Tagged by "kind" (rail, thread, newThread); the array form starts with the kind.
json::Status read_drop_target(const json::Node& node, DropTarget& out);
// A word of `names` as a string, or an object whose one key is that word and whose value is
// null or an empty object; the index of the word.
json::Result<std::size_t> read_unit_choice(const json::Node& node, std::span<const std::string_view> names);
json::Status read_drop_mode(const json::Node& node, DropMode& out);
json::Status read_mark_state(const json::Node& node, model::MarkState& out);
json::Status read_theme(const json::Node& node, Theme& out);
// {x, y, zoom} or [x, y, zoom]; integers are taken as floats.
json::Status read_viewport(const json::Node& node, store::Viewport& out);

}  // namespace ramifex::app::commands
