/*
 * Maps file names, kind words and media types to and from AttachmentKind. Names go through
 * file_extension, which lower-cases the extension, so kind_from_file_name and
 * attachment_media_type compare with lower-case literals only. The kind words have one source,
 * attachment_kind_word; both the list of words and the parser are built on it, so they can't drift
 * apart.
 */
#include "core/attachments/kinds.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/json/error.hpp"

namespace ramifex::attachments {

namespace {

std::string lower_case(std::string_view text) {
  icu::UnicodeString wide = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result the same on every machine; under Turkish rules "I" would not
  // become "i", and "GIF" would not match.
  wide.toLower(icu::Locale::getRoot());
  std::string out;
  wide.toUTF8String(out);
  return out;
}

}  // namespace

std::string_view attachment_kind_word(AttachmentKind kind) {
  switch (kind) {
    case AttachmentKind::Pdf: return "pdf";
    case AttachmentKind::Docx: return "docx";
    case AttachmentKind::Markdown: return "markdown";
    case AttachmentKind::Text: return "text";
    case AttachmentKind::Html: return "html";
    case AttachmentKind::Csv: return "csv";
    case AttachmentKind::Image: return "image";
  }
  // Reached only by a value outside the enum, since each enumerator returns above.
  return "text";
}

std::span<const std::string_view> attachment_kind_words() {
  // Built once on first use and kept for the life of the program, so the returned span stays
  // valid.
  static const auto words = [] {
    std::array<std::string_view, kAllAttachmentKinds.size()> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = attachment_kind_word(kAllAttachmentKinds[i]);
    return all;
  }();
  return words;
}

std::expected<AttachmentKind, std::string> parse_attachment_kind(std::string_view word) {
  for (AttachmentKind kind : kAllAttachmentKinds) {
    if (attachment_kind_word(kind) == word) return kind;
  }
  // Only the message of the error is used, so a default position will do.
  return std::unexpected(
      json::unknown_variant(word, attachment_kind_words(), json::Position{}).message);
}

std::optional<std::string> file_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // ".profile" and "notes." have no extension; "a.tar.GZ" gives "gz".
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  return lower_case(name.substr(dot + 1));
}

std::string unsupported_extension_message(std::string_view extension) {
  return fmt::format("Ramifex can't read .{} files yet.", extension);
}

std::string unsupported_name_message(std::string_view name) {
  return fmt::format("Ramifex can't read \u201c{}\u201d yet.", name);
}

std::expected<AttachmentKind, std::string> kind_from_file_name(std::string_view name) {
  const std::optional<std::string> extension = file_extension(name);
  // Without an extension the refusal quotes the whole name; an unknown one is quoted alone and in
  // lower case, so "x.ZIP" is refused as ".zip".
  if (!extension) return std::unexpected(unsupported_name_message(name));
  const std::string& ext = *extension;
  if (ext == "md" || ext == "markdown") return AttachmentKind::Markdown;
  if (ext == "pdf") return AttachmentKind::Pdf;
  if (ext == "txt") return AttachmentKind::Text;
  if (ext == "htm" || ext == "html") return AttachmentKind::Html;
  if (ext == "csv") return AttachmentKind::Csv;
  if (ext == "docx") return AttachmentKind::Docx;
  if (ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif" || ext == "webp") {
    return AttachmentKind::Image;
  }
  return std::unexpected(unsupported_extension_message(ext));
}

std::string attachment_media_type(AttachmentKind kind, std::string_view name) {
  switch (kind) {
    case AttachmentKind::Pdf: return "application/pdf";
    case AttachmentKind::Docx:
      return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    case AttachmentKind::Markdown: return "text/markdown";
    case AttachmentKind::Text: return "text/plain";
    case AttachmentKind::Html: return "text/html";
    case AttachmentKind::Csv: return "text/csv";
    // An image's type needs the extension, so this case leaves the switch. "jpg", "jpeg" and any
    // extension not tested below, or none, end as "image/jpeg".
    case AttachmentKind::Image: break;
  }
  const std::string ext = file_extension(name).value_or("");
  if (ext == "png") return "image/png";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  return "image/jpeg";
}

bool is_attachment_id(std::string_view text) {
  if (text.size() != 18 || !text.starts_with("a-")) return false;
  // Neither "/" nor "." passes this test, so an accepted id is always a single path component.
  for (char c : text.substr(2)) {
    const bool digit = c >= '0' && c <= '9';
    const bool hex_letter = c >= 'a' && c <= 'f';
    if (!digit && !hex_letter) return false;
  }
  return true;
}

}  // namespace ramifex::attachments
