#pragma once
// Small builders of in-memory canvas records for engine tests, so a test states only the
// messages, blocks and notes that matter to it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/canvas.hpp"

namespace ramifex::testing {

model::Block block(std::string id, std::string md, std::uint8_t depth = 0);
model::Message message(std::string id, model::MessageRole role, std::vector<model::Block> blocks);
model::Message user_message(std::string id, std::vector<model::Block> blocks);
model::Message assistant_message(std::string id, std::vector<model::Block> blocks);

// A thread with a name and model "test:model", branched from the anchor when one is given.
model::Thread thread(std::string id, std::string name,
                     std::optional<model::Anchor> parent = std::nullopt);

// Adds the thread to the canvas's map, order and windows, as adding a thread does.
model::Thread& add(model::Canvas& canvas, model::Thread thread);

// A canvas of one thread, "Talk", on `model`. A thread the user `named` gets no title unless a
// test asks for one.
inline constexpr std::string_view kTalkThread = "t_talk00000000";
model::Canvas talk_canvas(std::string model, bool named = true);

model::Note note(model::NoteKind kind, std::string block_id, std::string block_text,
                 std::optional<std::string> text = std::nullopt);
model::Attached attached_file(std::string id, std::string name);
model::Attached attached_block(model::Anchor source, std::string source_name, std::string md);

// A comment with id "c_" + text, made at `at` seconds, delivered with that message when given.
model::Comment comment(std::string block_id, std::string text, std::int64_t at,
                       std::optional<std::string> delivered_in = std::nullopt);

}  // namespace ramifex::testing
