#pragma once
// The text of a PDF document, page by page in reading order, read from memory.
#include <expected>
#include <string>
#include <string_view>

namespace ramifex::attachments {

// Failures of the PDF reader fall into three classes, each with its own reason template.
enum class PdfFailure { Structure, Io, Formatting };

// "PDF error: {}", "IO error: {}" or "Formating error: {}" with the description.
std::string pdf_failure_reason(PdfFailure failure, std::string_view description);

// Descriptions of our own where the reader gives none.
inline constexpr std::string_view kPdfUnreadable = "the document could not be read";
inline constexpr std::string_view kPdfLocked = "the document is protected by a password";
inline constexpr std::string_view kPdfTooLarge = "the document is too large for the reader";

// The text of every page, or the reason the document can't be read.
std::expected<std::string, std::string> extract_pdf(std::string_view bytes);

}  // namespace ramifex::attachments
