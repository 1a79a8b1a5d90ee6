#pragma once
// Word documents (DOCX) to markdown: paragraphs, headings, list items and tables of the
// main document part, read as a stream; styles, numbering, notes and images are not read.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace ramifex::attachments {

// The largest main document part that is read, in bytes.
inline constexpr std::size_t kDocxPartLimit = 64u * 1024 * 1024;

inline constexpr std::string_view kDocxTooLarge = "the document is too large to read";
inline constexpr std::string_view kDocxPartMissing = "specified file not found in archive";

// The markdown of the package's "word/document.xml", or the reason it can't be read.
std::expected<std::string, std::string> extract_docx(std::string_view bytes);

}  // namespace ramifex::attachments
