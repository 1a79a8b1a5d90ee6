#pragma once
// What kind of document an imported file is, judged by its name alone, and the
// form of attachment identifiers that name each attachment's folder.
#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ramifex::attachments {

// Declared in the order the kind words are listed in error texts.
enum class AttachmentKind { Pdf, Docx, Markdown, Text, Html, Csv, Image };

inline constexpr std::array<AttachmentKind, 7> kAllAttachmentKinds = {
    AttachmentKind::Pdf,  AttachmentKind::Docx, AttachmentKind::Markdown, AttachmentKind::Text,
    AttachmentKind::Html, AttachmentKind::Csv,  AttachmentKind::Image};

// "pdf", "docx", "markdown", "text", "html", "csv", "image".
std::string_view attachment_kind_word(AttachmentKind kind);

// The seven words in the order of the kinds.
std::span<const std::string_view> attachment_kind_words();

// The exact, case-sensitive word of a kind; anything else fails with
// "unknown variant `{word}`, expected one of `pdf`, ...".
std::expected<AttachmentKind, std::string> parse_attachment_kind(std::string_view word);

// The extension of a file name: the text after its last "." when that dot is
// neither the first nor the last character, lower-cased with full Unicode case
// mapping. None when the name has no extension.
std::optional<std::string> file_extension(std::string_view name);

// The kind of a file by its extension, or the sentence that refuses it.
std::expected<AttachmentKind, std::string> kind_from_file_name(std::string_view name);

// The media type text of a kind; an image's depends on the name's extension.
std::string attachment_media_type(AttachmentKind kind, std::string_view name);

// "a-" and 16 lower-case hexadecimal digits, checked as bytes.
bool is_attachment_id(std::string_view text);

// Sentences for names the import does not take.
std::string unsupported_extension_message(std::string_view extension);
std::string unsupported_name_message(std::string_view name);

}  // namespace ramifex::attachments
