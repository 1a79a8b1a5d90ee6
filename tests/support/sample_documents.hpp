#pragma once
// Documents built in memory for tests and benchmarks: ZIP packages, DOCX files from a body of
// WordprocessingML, and plain PDF files with one text line per entry.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ramifex::testing {

// A ZIP archive holding the entries (name, content), compressed with deflate.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries);

// "word/document.xml" whose body is `body`, in a package with a content-types entry.
std::string make_docx(std::string_view body);
// A package whose main part is exactly `document_xml`.
std::string make_docx_part(std::string_view document_xml);

// A PDF with one page per entry; each page shows its lines top to bottom in Helvetica.
std::string make_pdf(const std::vector<std::vector<std::string>>& pages);

}  // namespace ramifex::testing
