// The entry point of the embedded PDF reader (app/launch/pdf_reader.hpp).
#include "app/launch/pdf_reader.hpp"
#include "core/attachments/pdf_text.hpp"

extern "C" __attribute__((visibility("default"))) void ramifex_pdf_text(
    std::string_view bytes, std::expected<std::string, std::string>* out) {
  *out = ramifex::attachments::extract_pdf(bytes);
}

static_assert(std::is_same_v<decltype(&ramifex_pdf_text), ramifex::app::PdfEntry>);
