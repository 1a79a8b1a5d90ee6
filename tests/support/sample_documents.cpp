/*
 * Builds ZIP, DOCX and PDF files as byte strings without touching the disk. make_zip lets libzip
 * write into a memory buffer and reads that back; make_docx wraps its body in a document element
 * and goes through make_docx_part to make_zip. make_pdf writes its objects by hand, noting the
 * byte offset of each for the cross-reference table at the end.
 */
#include "tests/support/sample_documents.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>

namespace ramifex::testing {

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  // Takes a second reference, because zip_close drops the archive's own and the buffer is still to
  // be read after it. zip_source_free below gives this one back.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    ADD_FAILURE() << "zip_open_from_source: " << zip_error_strerror(&error);
    return {};
  }
  for (const auto& [name, content] : entries) {
    // The final 0 leaves the bytes owned by the caller. libzip reads them only in zip_close, so
    // `entries` must stay unchanged until then.
    zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
    // With ZIP_FL_OVERWRITE a repeated name replaces the earlier entry instead of failing.
    if (data == nullptr || zip_file_add(archive, name.c_str(), data, ZIP_FL_OVERWRITE) < 0) {
      ADD_FAILURE() << "zip_file_add: " << zip_strerror(archive);
    }
  }
  if (zip_close(archive) != 0) ADD_FAILURE() << "zip_close: " << zip_strerror(archive);
  std::string bytes;
  if (zip_source_open(buffer) == 0) {
    zip_source_seek(buffer, 0, SEEK_END);
    bytes.resize(std::size_t(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

std::string make_docx_part(std::string_view document_xml) {
  return make_zip({
      {"[Content_Types].xml",
       R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
       R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
      {"word/document.xml", std::string(document_xml)},
  });
}

std::string make_docx(std::string_view body) {
  return make_docx_part(
      std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                  R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)") +
      std::string(body) + "</w:body></w:document>");
}

namespace {

std::string pdf_string(std::string_view text) {
  std::string out = "(";
  for (const char c : text) {
    // Parentheses delimit a PDF string and the backslash escapes, so a(b) is written as (a\(b\)).
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

}  // namespace

std::string make_pdf(const std::vector<std::vector<std::string>>& pages) {
  // Objects: 1 catalog, 2 page tree, 3 font, then a page and its content per page.
  std::vector<std::string> objects;
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Page i is object 4 + 2i and its content 5 + 2i: two pages are objects 4 and 6, with contents
    // 5 and 7.
    kids += std::to_string(4 + 2 * i) + " 0 R ";
  }
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                    " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Text starts at 72, 740 in points, and each T* moves down by the leading of 16, so the second
    // line is at 724. Long lines are not wrapped.
    std::string content = "BT /F1 12 Tf 16 TL 72 740 Td";
    for (const std::string& line : pages[i]) content += " " + pdf_string(line) + " Tj T*";
    content += " ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
                      "<< /F1 3 0 R >> >> /Contents " +
                      std::to_string(5 + 2 * i) + " 0 R >>");
    // The length covers the content alone, without the line feeds that set it off from the
    // keywords.
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    // An object's number is its place in the list plus one, so the order of the pushes above must
    // match the numbers in the references.
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The count includes the free entry 0: one page makes 5 objects and a count of 6.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char entry[32];
    // A table entry must be exactly 20 bytes, which is why a blank stands before the line feed.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace ramifex::testing
