#pragma once
// The text of one file's bytes by its kind, as the extraction child computes it: PDF, DOCX and
// HTML through their readers, markdown, plain text and CSV as they are.
#include <expected>
#include <string>
#include <string_view>

#include "core/attachments/kinds.hpp"

namespace ramifex::attachments {

inline constexpr std::string_view kHtmlTooDeep = "the page is nested too deeply to read";

// The text, or a short reason why there is none.
std::expected<std::string, std::string> extract_text(std::string_view bytes, AttachmentKind kind);

// The bytes without a leading UTF-8 byte-order mark, invalid sequences replaced by U+FFFD.
std::string decode_text(std::string_view bytes);

}  // namespace ramifex::attachments
