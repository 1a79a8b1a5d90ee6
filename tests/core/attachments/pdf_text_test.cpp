/*
 * Checks the extraction of text from PDF bytes and the error text given when it fails. A two-page
 * document built in memory is read whole, cut short, or encrypted by the qpdf program through a
 * temporary directory. The failure tests compare whole error strings, so a change of wording
 * breaks them.
 */
#include "core/attachments/pdf_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/sample_documents.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::attachments {
namespace {

const std::string& two_pages() {
  static const std::string pdf =
      testing::make_pdf({{"First page line one", "line (two)"}, {"Second page"}});
  return pdf;
}

TEST(PdfText, ReadsEveryPageInOrder) {
  const auto text = extract_pdf(two_pages());
  ASSERT_TRUE(text.has_value()) << text.error();
  // Both pages end in a blank line and a form feed, the last one too.
  EXPECT_EQ(*text, "First page line one\nline (two)\n\n\fSecond page\n\n\f");
}

TEST(PdfText, DamagedDocumentsGiveTheReadersComplaint) {
  const std::string& pdf = two_pages();
  // A PDF's pointer to its cross-reference table stands at the very end, so losing just 30 bytes
  // fails like losing half.
  for (const std::size_t kept : {pdf.size() / 2, pdf.size() - 30}) {
    const auto text = extract_pdf(std::string_view(pdf).substr(0, kept));
    ASSERT_FALSE(text.has_value()) << "kept " << kept;
    EXPECT_EQ(text.error(), "PDF error: Couldn't read xref table");
  }
  EXPECT_EQ(extract_pdf("not a document at all").error(), "PDF error: Couldn't read xref table");
}

TEST(PdfText, NothingToLoadGivesTheFixedDescription) {
  EXPECT_EQ(extract_pdf("").error(), "PDF error: the document could not be read");
}

// Runs qpdf to encrypt the two-page document with the given user password.
std::string encrypted(std::string_view user_password) {
  testing::TempDir dir;
  testing::write_file(dir / "plain.pdf", two_pages());
  // The arguments are the user password, the owner password and the key length in bits. The quotes
  // keep an empty password as an argument of its own.
  const std::string command = "qpdf --encrypt '" + std::string(user_password) + "' owner 256 -- " +
                              (dir / "plain.pdf").string() + " " + (dir / "locked.pdf").string();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return testing::read_file(dir / "locked.pdf");
}

TEST(PdfText, UserPasswordLocksTheDocument) {
  const auto text = extract_pdf(encrypted("secret"));
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error(), "PDF error: the document is protected by a password");
}

TEST(PdfText, EmptyUserPasswordOpens) {
  const auto text = extract_pdf(encrypted(""));
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, *extract_pdf(two_pages()));
}

TEST(PdfText, ReasonTemplatesKeepTheirWording) {
  EXPECT_EQ(pdf_failure_reason(PdfFailure::Structure, "x"), "PDF error: x");
  EXPECT_EQ(pdf_failure_reason(PdfFailure::Io, "x"), "IO error: x");
  EXPECT_EQ(pdf_failure_reason(PdfFailure::Formatting, "x"), "Formating error: x");
}

}  // namespace
}  // namespace ramifex::attachments
