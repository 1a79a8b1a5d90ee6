/*
 * Checks how the bytes of a file become text for the different kinds: Markdown, plain text and CSV
 * are only decoded, HTML is also converted and refused when nested too deeply, and documents go to
 * their own readers. The decoding cases run against decode_text and extract_text alike, so the two
 * can't drift apart. The nesting tests build their input in loops, one level on either side of the
 * limit.
 */
#include "core/attachments/extract_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/sample_documents.hpp"

namespace ramifex::attachments {
namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
};

class DecodeText : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeText, StripsTheMarkAndReplacesInvalidBytes) {
  EXPECT_EQ(decode_text(GetParam().bytes), GetParam().text);
  // Markdown, plain text and CSV are decoded and nothing else.
  for (const AttachmentKind kind : {AttachmentKind::Markdown, AttachmentKind::Text, AttachmentKind::Csv}) {
    EXPECT_EQ(extract_text(GetParam().bytes, kind), GetParam().text);
  }
}

// Only one leading mark is dropped. E2 82 begins a three byte character and F0 9F 98 a four byte
// one; both are cut short, and each run becomes one U+FFFD rather than one for each byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeText,
    ::testing::Values(DecodeCase{"Empty", "", ""},
                      DecodeCase{"OnlyTheMark", "\xEF\xBB\xBF", ""},
                      DecodeCase{"MarkStripped", "\xEF\xBB\xBF" "a,b\n1,2\n", "a,b\n1,2\n"},
                      DecodeCase{"OnlyTheFirstMark", "\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
                      DecodeCase{"InvalidByte", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
                      DecodeCase{"OneReplacementPerMaximalSubpart", "\xE2\x82" "x\xF0\x9F\x98",
                                 "\xEF\xBF\xBDx\xEF\xBF\xBD"},
                      DecodeCase{"WhiteSpaceKept", "  # Title  \r\n", "  # Title  \r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

std::string nested_divs(std::size_t depth) {
  std::string html;
  for (std::size_t i = 0; i < depth; ++i) html += "<div>";
  html += "deep";
  for (std::size_t i = 0; i < depth; ++i) html += "</div>";
  return html;
}

TEST(ExtractText, HtmlNestedToTheLimitConverts) {
  EXPECT_EQ(extract_text(nested_divs(1000), AttachmentKind::Html), "deep");
}

TEST(ExtractText, HtmlNestedPastTheLimitIsRefused) {
  const auto result = extract_text(nested_divs(1001), AttachmentKind::Html);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "the page is nested too deeply to read");
  // The svg element and its 1000 groups make 1001 levels, and none of them has to be closed to
  // count.
  std::string svg = "<svg>";
  for (int i = 0; i < 1000; ++i) svg += "<g>";
  EXPECT_EQ(extract_text(svg, AttachmentKind::Html).error(), "the page is nested too deeply to read");
}

TEST(ExtractText, ManyParagraphsConvert) {
  std::string html;
  // A new p ends the one before it, so 5000 start tags stay far below the nesting limit.
  for (int i = 0; i < 5000; ++i) html += "<p>";
  html += "end";
  EXPECT_EQ(extract_text(html, AttachmentKind::Html), "end");
}

TEST(ExtractText, HtmlIsDecodedBeforeConversion) {
  EXPECT_EQ(extract_text("\xEF\xBB\xBF<p>caf\xC3\xA9 \xFF</p>", AttachmentKind::Html),
            "caf\xC3\xA9 \xEF\xBF\xBD");
}

TEST(ExtractText, DocumentsGoToTheirReaders) {
  EXPECT_EQ(extract_text(testing::make_docx("<w:p><w:r><w:t>word</w:t></w:r></w:p>"),
                         AttachmentKind::Docx),
            "word");
  EXPECT_EQ(extract_text(testing::make_pdf({{"page"}}), AttachmentKind::Pdf), "page\n\n\f");
  EXPECT_EQ(extract_text("not a package", AttachmentKind::Docx).has_value(), false);
  // An image gives empty text as a value, not an error, whatever its bytes are.
  EXPECT_EQ(extract_text("anything", AttachmentKind::Image), "");
}

}  // namespace
}  // namespace ramifex::attachments
