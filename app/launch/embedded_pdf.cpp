// The program's PDF reader: the embedded object's (app/launch/pdf_reader.hpp). Being defined
// here, `extract_pdf` keeps the core's poppler-backed module, and with it poppler, out of the
// program; linking both would fail as a duplicate definition rather than pass unnoticed.
#include <fmt/format.h>

#include "app/launch/embedded_object.hpp"
#include "app/launch/pdf_reader.hpp"
#include "core/attachments/pdf_text.hpp"

namespace ramifex::attachments {

std::expected<std::string, std::string> extract_pdf(std::string_view bytes) {
  const auto entry = app::load_embedded_entry(app::kPdfSection, app::kPdfEntry);
  if (!entry) return std::unexpected(fmt::format("Couldn't load the PDF reader: {}", entry.error()));
  std::expected<std::string, std::string> text;
  reinterpret_cast<app::PdfEntry>(*entry)(bytes, &text);
  return text;
}

}  // namespace ramifex::attachments
