#include "core/attachments/pdf_text.hpp"

#include <fmt/format.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <climits>
#include <exception>
#include <memory>
#include <mutex>

namespace ramifex::attachments {
namespace {

// The reader's complaints go to a per-thread slot instead of standard error (which is the
// extraction child's reason channel); the last one describes a document that won't load.
thread_local std::string last_reader_error;

// The reader writes "error: {text}" or "error ({offset}): {text}"; the text is what counts.
void keep_reader_error(const std::string& message, void*) {
  const std::size_t colon = message.find(": ");
  last_reader_error = message.starts_with("error") && colon != std::string::npos
                          ? message.substr(colon + 2)
                          : message;
}

void capture_reader_errors() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(&keep_reader_error, nullptr); });
}

}  // namespace

std::string pdf_failure_reason(PdfFailure failure, std::string_view description) {
  switch (failure) {
    case PdfFailure::Structure:
      return fmt::format("PDF error: {}", description);
    case PdfFailure::Io:
      return fmt::format("IO error: {}", description);
    case PdfFailure::Formatting:
      break;
  }
  return fmt::format("Formating error: {}", description);
}

std::expected<std::string, std::string> extract_pdf(std::string_view bytes) {
  if (bytes.size() > std::size_t(INT_MAX)) {
    return std::unexpected(pdf_failure_reason(PdfFailure::Io, kPdfTooLarge));
  }
  capture_reader_errors();
  last_reader_error.clear();
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(bytes.data(), int(bytes.size())));
  if (!document) {
    return std::unexpected(pdf_failure_reason(
        PdfFailure::Structure, last_reader_error.empty() ? kPdfUnreadable : last_reader_error));
  }
  if (document->is_locked()) {
    return std::unexpected(pdf_failure_reason(PdfFailure::Structure, kPdfLocked));
  }
  std::string text;
  try {
    for (int index = 0; index < document->pages(); ++index) {
      std::unique_ptr<poppler::page> page(document->create_page(index));
      if (!page) continue;
      const poppler::byte_array utf8 =
          page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
      // Every page's text ends with a form feed of the reader's own.
      text.append(utf8.data(), utf8.size());
    }
  } catch (const std::exception& error) {
    return std::unexpected(pdf_failure_reason(PdfFailure::Formatting, error.what()));
  }
  return text;
}

}  // namespace ramifex::attachments
