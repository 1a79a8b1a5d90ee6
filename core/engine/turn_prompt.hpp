#pragma once
// The fixed texts of a reply request: the system prompt, and the document texts that take the
// place of attachment markers (or the bracketed note that stands in when a text is missing).
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/model/attachment.hpp"
#include "core/model/turn.hpp"

namespace ramifex::engine {

// The system prompt of every reply request.
inline constexpr std::string_view kReplySystemPrompt =
    "You are a thinking partner in Ramifex, a brainstorming app whose conversations branch "
    "the way a version-control history does. "
    "Reply in markdown with short paragraphs and lists; the user can act on each paragraph and "
    "each list item separately. When you produce a visual (a UI mockup, diagram, or chart), put "
    "it in a fenced html or svg code block.";

// [file "{}" is missing from this canvas]
std::string missing_document_text(std::string_view name);
// [no text found in "{}": it may be a scanned image]
std::string no_text_found_text(std::string_view name);
// [couldn't read "{}"]
std::string unreadable_document_text(std::string_view name);

// U+0001 "att:{id}:{name}" U+0001: where a turn's text stands for a document.
std::string attachment_marker(std::string_view id, std::string_view name);

// The text a request carries for the referenced document: its extracted "text.md", or the
// bracketed note that says why there is none. Looks up the first index entry with the id;
// reads the disk, never fails.
std::string document_text(const std::filesystem::path& canvas,
                          std::span<const model::AttachmentMeta> index, std::string_view id,
                          std::string_view name);

// Puts a document's text into a context turn: a turn that is only that attachment (empty text)
// takes it as its text; any other has every marker of the reference replaced by it. The
// inserted text is not searched again. User and assistant turns are left alone.
void put_document_text(model::Turn& turn, std::string_view id, std::string_view name,
                       std::string_view text);

}  // namespace ramifex::engine
