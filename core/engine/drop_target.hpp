#pragma once
// Where dropped or reused material goes: staged on a thread (it goes out with that thread's
// next message), staged on a new empty thread, or made the first message of a new thread.
// Shared by the filing of imports and by putting a shelf item to use.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/block.hpp"
#include "core/model/canvas.hpp"
#include "core/model/core_error.hpp"
#include "core/store/thread_windows.hpp"

namespace ramifex::engine {

enum class DropMode {
  Context,       // the material is staged on a new empty thread
  WorkFromText,  // a new thread starts from the material's text
};

struct DropTarget {
  struct Rail {  // only onto the shelf
    bool operator==(const Rail&) const = default;
  };
  struct Thread {
    std::string thread_id;
    bool operator==(const Thread&) const = default;
  };
  struct NewThread {
    std::optional<store::Frame> frame;
    DropMode mode = DropMode::Context;
    bool operator==(const NewThread&) const = default;
  };

  std::variant<Rail, Thread, NewThread> value;
  bool operator==(const DropTarget&) const = default;
};

// Checked before anything changes: a thread that exists, a frame with a size.
std::expected<void, std::string> validate_drop_target(const model::ThreadMap& threads, const DropTarget& target);

// Stages the item unless the thread already has an equal one staged; the thread is saved in
// either case.
std::expected<void, model::CoreError> stage_attachment(model::Canvas& canvas, std::string_view thread_id,
                                                       const model::Attached& item);

// A new empty root thread, saved, at the frame when one is given. A frame that cannot be set
// is returned as the failure; the thread stays.
std::expected<std::string, model::CoreError> create_drop_thread(model::Canvas& canvas, std::string_view model,
                                                                std::string_view name,
                                                                const std::optional<store::Frame>& frame);

// A new thread whose first message, of role document, holds the text and records the item as
// its document. With `escape` the text is plain and shown literally (`plain_text_blocks`),
// else it is markdown.
std::expected<std::string, model::CoreError> create_seeded_thread(model::Canvas& canvas, std::string_view model,
                                                                  std::string name, model::Attached item,
                                                                  std::string_view text, bool escape,
                                                                  const std::optional<store::Frame>& frame);

// Plain text as markdown blocks: each paragraph (lines up to a blank one) one block, its
// lines joined by hard breaks, ASCII punctuation escaped.
std::vector<model::Block> plain_text_blocks(std::string_view text);

// The part before the last "."; the whole name when it has none.
std::string name_without_extension(std::string_view name);

}  // namespace ramifex::engine
