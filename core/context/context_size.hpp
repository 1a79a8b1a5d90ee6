#pragma once
// How much context each thread carries, in Unicode scalar values: the texts of the turns its
// next reply request holds, the extracted text of every document those turns refer to, and
// what is staged for its next message.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/canvas.hpp"
#include "core/model/turn.hpp"

namespace ramifex::context {

// Attachment id -> the `textChars` of the first index entry with that id.
using TextChars = std::unordered_map<std::string_view, std::uint64_t>;
TextChars text_chars_by_id(const std::vector<model::AttachmentMeta>& attachments);

// The turn's text, plus the text of each document it refers to (0 for one not in the index).
std::uint64_t turn_chars(const model::Turn& turn, const TextChars& text_chars);

// The staged blocks' markdown and the staged files' texts.
std::uint64_t staged_chars(const model::Thread& thread, const TextChars& text_chars);

// One thread's count, from its whole context collected and rendered.
std::uint64_t context_chars(const model::Canvas& canvas, const model::Thread& thread,
                            const TextChars& text_chars);

// Every thread's count, keyed by thread id. Each thread's own items are counted once: a branch
// continues from the running count its ancestry had at the branch block, so the work does not
// grow with the depth of the branches. Threads whose ancestry loops or runs past the depth limit
// are counted one by one.
std::map<std::string, std::uint64_t> context_sizes(const model::Canvas& canvas);

}  // namespace ramifex::context
