#pragma once
// Turns a thread's context items into the turns of a reply request: each message one turn of
// its blocks, the notes delivered with a user message leading that message, attached items,
// merged slices and documents as labelled context turns.
#include <span>
#include <string>
#include <vector>

#include "core/context/context_item.hpp"
#include "core/model/turn.hpp"

namespace ramifex::context {

inline constexpr std::string_view kNotesHeading = "[Notes on earlier messages]";
inline constexpr std::string_view kPartialDocumentSuffix = " (up to the part being discussed)";
// Longest quote of a block in a note line, in scalar values, before it is cut with "…".
inline constexpr std::size_t kQuoteLimit = 200;

// "Merged from {}", `Document "{}"`, `From "{}"`.
std::string merged_label(std::string_view source_name);
std::string document_label(std::string_view file_name);
std::string from_label(std::string_view source_name);

// The block's text on one line (white space collapsed), cut to 200 scalar values and "…".
std::string note_quote(std::string_view block_text);

// The note's line under the notes heading, starting with "- ".
std::string note_line(const model::Note& note);

// What the notes delivered with a message put before its text: the heading, a line per
// note, and a blank line.
std::string notes_text(const std::vector<model::Note>& notes);

std::vector<model::Turn> render_notes_context(std::span<const ContextItem> items);

}  // namespace ramifex::context
