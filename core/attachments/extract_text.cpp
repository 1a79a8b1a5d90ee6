/*
 * Picks the reader for one file's bytes by its kind. PDF, DOCX and HTML can come back with a
 * reason instead of text; the plain kinds always give a string.
 */
#include "core/attachments/extract_text.hpp"

#include "core/attachments/docx_markdown.hpp"
#include "core/attachments/html_markdown.hpp"
#include "core/attachments/html_nesting.hpp"
#include "core/attachments/pdf_text.hpp"
#include "core/text/utf8.hpp"

namespace ramifex::attachments {

std::string decode_text(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return text::decode_utf8_lossy(bytes);
}

std::expected<std::string, std::string> extract_text(std::string_view bytes, AttachmentKind kind) {
  switch (kind) {
    case AttachmentKind::Pdf:
      return extract_pdf(bytes);
    case AttachmentKind::Docx:
      return extract_docx(bytes);
    case AttachmentKind::Markdown:
    case AttachmentKind::Text:
    case AttachmentKind::Csv:
      return decode_text(bytes);
    case AttachmentKind::Html: {
      const std::string page = decode_text(bytes);
      // Measured before the conversion, because html_to_markdown walks the tree by recursion and a
      // very deep page could use up the stack.
      if (html_nesting_depth(page) > kHtmlNestingLimit) {
        return std::unexpected(std::string(kHtmlTooDeep));
      }
      return html_to_markdown(page);
    }
    // An image succeeds with an empty string.
    case AttachmentKind::Image:
      break;
  }
  return std::string();
}

}  // namespace ramifex::attachments
