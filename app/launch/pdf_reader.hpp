// The PDF reader of the extraction child. PDF's libraries (poppler with its fonts, images and
// signatures, about thirty of them) are most of what a child would load at start, and only a
// PDF needs them: the reader travels as a shared object embedded in section ".ramifex.pdf"
// and a child loads it when it reads a PDF. The program's `attachments::extract_pdf` is the
// one in app/launch/embedded_pdf.cpp, which forwards to that object.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace ramifex::app {

inline constexpr std::string_view kPdfSection = ".ramifex.pdf";
inline constexpr const char* kPdfEntry = "ramifex_pdf_text";

// The entry's type: the text of the document's bytes, or the reason there is none.
using PdfEntry = void (*)(std::string_view bytes, std::expected<std::string, std::string>* out);

}  // namespace ramifex::app
