/*
 * Pins the Markdown that extract_docx gives for Word documents, and the reason it gives when it
 * can't. Small string builders nest into one another to make the XML of paragraphs, lists, tables
 * and text boxes; make_docx puts a body into a whole package, while make_docx_part takes the main
 * part as written, for malformed XML. One parameterized suite compares conversions and another
 * compares failure reasons. Single tests cover entities, cut-off input, large list levels and the
 * size limit.
 */
#include "core/attachments/docx_markdown.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/sample_documents.hpp"

namespace ramifex::attachments {
namespace {

using testing::make_docx;
using testing::make_docx_part;

// A paragraph of one run holding `text`, with optional paragraph properties.
std::string para(std::string_view text, std::string_view properties = "") {
  // The text goes in unescaped, so a case can pass `&#x42;` and see it decoded, but a bare
  // ampersand would break the XML.
  std::string out = "<w:p>";
  if (!properties.empty()) out += "<w:pPr>" + std::string(properties) + "</w:pPr>";
  return out + "<w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r></w:p>";
}

// A heading needs the exact word Heading and a level that Markdown has: `Heading2` gives two hash
// signs and `Heading+3` gives three, while `Heading7`, `heading2` and a bare `Heading` stay plain
// text.
std::string style(std::string_view value) {
  return "<w:pStyle w:val=\"" + std::string(value) + "\"/>";
}

// The level is text so that cases can pass `x` or a huge number. Levels indent by two spaces, so 2
// gives four spaces before the dash; a missing or unreadable level counts as 0.
std::string list_at(std::string_view level) {
  return "<w:numPr><w:ilvl w:val=\"" + std::string(level) + "\"/><w:numId w:val=\"1\"/></w:numPr>";
}

// A paragraph of the given runs (and text boxes), with optional paragraph properties.
std::string para_of(std::string_view runs, std::string_view properties = "") {
  std::string out = "<w:p>";
  if (!properties.empty()) out += "<w:pPr>" + std::string(properties) + "</w:pPr>";
  return out + std::string(runs) + "</w:p>";
}
std::string run(std::string_view text) {
  return "<w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r>";
}

// A text box in a run, as VML writes it.
std::string text_box(std::string_view paragraphs) {
  // A text box closes the text before it and starts a new block after it. In a heading both halves
  // keep the heading: `Title`, box, `more` comes out as a heading, the box, then a second heading.
  // Inside a table cell the pieces join with spaces instead.
  return "<w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + std::string(paragraphs) +
         "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
}
std::string choice(std::string_view paragraphs) {
  return "<mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><a:graphic><a:graphicData><wps:wsp><wps:txbx>"
         "<w:txbxContent>" + std::string(paragraphs) +
         "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>";
}
std::string fallback(std::string_view paragraphs) {
  return "<mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent>" + std::string(paragraphs) +
         "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback>";
}
// Puts the copies side by side as one run's alternatives. The first Choice is read and the rest
// passed over, or the text would appear twice; a Fallback is read when there is no Choice.
std::string alternate(std::string_view copies) {
  return "<w:r><mc:AlternateContent>" + std::string(copies) + "</mc:AlternateContent></w:r>";
}

// A cell takes whole paragraphs and tables, which flatten into one line: paragraph ends and line
// breaks become spaces, a bar gets a backslash before it, and heading and list marks are left off.
std::string cell(std::string_view paragraphs) { return "<w:tc>" + std::string(paragraphs) + "</w:tc>"; }
// The first row becomes the header, followed by the divider. A shorter row is filled up with empty
// cells, so `d` and `e` under three columns give `| d | e |  |`.
std::string row(std::string_view cells) { return "<w:tr>" + std::string(cells) + "</w:tr>"; }
// A table without rows yields no output, and the text after it must still come through. A table
// inside a cell adds its paragraphs to that cell in document order, so B, then a table holding C,
// then D reads as B C D in one cell.
std::string table(std::string_view rows) { return "<w:tbl>" + std::string(rows) + "</w:tbl>"; }

// The name becomes the test's suffix through the lambda that ends the suite, so it must be unique
// there and made of letters, digits or underscores.
struct DocxCase {
  const char* name;
  std::string body;
  std::string markdown;
};

class DocxConversion : public ::testing::TestWithParam<DocxCase> {};

TEST_P(DocxConversion, GivesTheMarkdown) {
  // The ASSERT ends the test on a failed extraction, since a failed result has no value to
  // compare. The streamed error is evaluated only in that case, when there is one.
  const auto result = extract_docx(make_docx(GetParam().body));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, GetParam().markdown);
}

// Blocks are parted by an empty line, and paragraphs without visible text add nothing. Plain
// characters count only inside w:t. Character references are split by what XML permits: tab, line
// feed, 127 and U+10FFFF are decoded, while 0, 1, FFFE and numbers past 10FFFF vanish and leave
// their neighbours. So `a&#xD800;b&#57343;c`, with both ends of the surrogate range, gives `abc`.
// Decoding happens once: `&amp;#1;` stays the text `&#1;`.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocxConversion,
    ::testing::Values(
        DocxCase{"Paragraphs", para("First") + para("Second"), "First\n\nSecond"},
        DocxCase{"Heading", para("  Title  ", style("Heading2")), "## Title"},
        DocxCase{"HeadingWithPlus", para("Title", style("Heading+3")), "### Title"},
        DocxCase{"HeadingSeven", para("Title", style("Heading7")), "Title"},
        DocxCase{"HeadingWithoutLevel", para("Title", style("Heading")), "Title"},
        DocxCase{"HeadingInSmallLetters", para("Title", style("heading2")), "Title"},
        DocxCase{"ListLevelTwo", para("item", list_at("2")), "    - item"},
        DocxCase{"ListWithoutLevel", para("item", "<w:numPr><w:numId w:val=\"1\"/></w:numPr>"),
                 "- item"},
        DocxCase{"ListLevelNotANumber", para("item", list_at("x")), "- item"},
        DocxCase{"HeadingWinsOverList", para("Both", style("Heading1") + list_at("1")), "# Both"},
        DocxCase{"LeadingSpaceKept", para("  indented  "), "  indented"},
        DocxCase{"OnlyEmptyParagraphs", "<w:p/><w:p></w:p>" + para("   "), ""},
        DocxCase{"LineBreak", "<w:p><w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r></w:p>", "a\nb"},
        DocxCase{"TabInRun", "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>", "a\tb"},
        DocxCase{"TabStopAddsNothing",
                 "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
                 "<w:r><w:t>a</w:t></w:r></w:p>",
                 "a"},
        DocxCase{"WhiteSpaceRunKept",
                 "<w:p><w:r><w:t>a</w:t><w:t xml:space=\"preserve\"> </w:t><w:t>b</w:t></w:r></w:p>",
                 "a b"},
        DocxCase{"TextOutsideRunTextIgnored", "<w:p><w:r>stray<w:t>kept</w:t></w:r></w:p>", "kept"},
        DocxCase{"CharacterDataSectionIgnored",
                 "<w:p><w:r><w:t>a<![CDATA[hidden]]>b</w:t></w:r></w:p>", "ab"},
        DocxCase{"References", para("&lt;&gt;&amp;&quot;&apos;&#65;&#x42;"), "<>&\"'AB"},
        // XML refuses references to characters outside its set; each adds nothing and the
        // text around it stays.
        DocxCase{"ReferencesPastTheLastCodePoint",
                 para("a&#x110000;b&#1114112;c&#x7FFFFFFF;d&#99999999999999999999;e"), "abcde"},
        DocxCase{"ReferencesToSurrogates", para("a&#xD800;b&#57343;c"), "abc"},
        DocxCase{"ReferencesToControlCharacters", para("a&#1;b&#0;c&#x1F;d&#x0B;e"), "abcde"},
        // The control characters XML allows come out as they would if written as they are.
        DocxCase{"ReferencesToControlCharactersXmlAllows", para("a&#127;b&#x85;c&#x9F;d"),
                 "a\x7F" "b\xC2\x85" "c\xC2\x9F" "d"},
        DocxCase{"ReferencesToNoncharactersXmlRefuses", para("a&#xFFFE;b&#65535;c"), "abc"},
        DocxCase{"ValidReferencesBesideRefusedOnes",
                 para("a&#xD800;&#x1F600;&#1;&#x10FFFF;&#9;&#10;b"), "a\U0001F600\U0010FFFF\t\nb"},
        DocxCase{"EscapedAmpersandBeforeAReferenceStaysText", para("&amp;#1; &amp;#x110000;"),
                 "&#1; &#x110000;"},
        DocxCase{"ReferenceInAnAttributeValue", para("Title", style("Heading&#1;2")), "## Title"},
        DocxCase{"ReferenceInACommentStaysAsWritten",
                 para("a") + "<!-- x-&#1;-y -->" + para("b"), "a\n\nb"},
        DocxCase{"EmptyTextElement", "<w:p><w:r><w:t/>stray<w:t>x</w:t></w:r></w:p>", "x"},
        DocxCase{"Table",
                 table(row(cell(para("a")) + cell(para("b")) + cell(para("c"))) +
                       row(cell(para("d")) + cell(para("e")))),
                 "| a | b | c |\n| --- | --- | --- |\n| d | e |  |"},
        DocxCase{"CellBarAndParagraphs",
                 table(row(cell(para("x|y") + para("second")))), "| x\\|y second |\n| --- |"},
        DocxCase{"LineBreakInCell",
                 table(row(cell("<w:p><w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r></w:p>"))),
                 "| a b |\n| --- |"},
        DocxCase{"CellIgnoresHeadingAndList",
                 table(row(cell(para("h", style("Heading1")) + para("l", list_at("1"))))),
                 "| h l |\n| --- |"},
        DocxCase{"TableBetweenParagraphs", para("before") + table(row(cell(para("x")))) + para("after"),
                 "before\n\n| x |\n| --- |\n\nafter"},
        // Tables inside cells are not rendered on their own, but lose nothing: their
        // paragraphs join the outer cell's in document order.
        DocxCase{"NestedTableJoinsTheOuterCell",
                 table(row(cell(para("outer") + table(row(cell(para("inner"))))))),
                 "| outer inner |\n| --- |"},
        DocxCase{"NestedTableInTheMiddleCell",
                 table(row(cell(para("A")) + cell(para("B") + table(row(cell(para("C")) + cell(para("x|y")))) + para("D")) +
                           cell(para("E")))),
                 "| A | B C x\\|y D | E |\n| --- | --- | --- |"},
        DocxCase{"NestedTableTwoLevelsDeep",
                 table(row(cell(para("a") +
                                table(row(cell(para("b") +
                                               table(row(cell(para("c"))) + row(cell(para("d")))))))) +
                           cell(para("e"))) +
                       row(cell(para("f")))),
                 "| a b c d | e |\n| --- | --- |\n| f |  |"},
        // A text box sits in a run of its paragraph; its paragraphs come between the text
        // before and after it.
        DocxCase{"TextBoxAtTheStart", para_of(text_box(para("Box")) + run("after")), "Box\n\nafter"},
        DocxCase{"TextBoxInTheMiddle", para_of(run("Before the box ") + text_box(para("Box")) + run("after the box.")),
                 "Before the box\n\nBox\n\nafter the box."},
        DocxCase{"TextBoxAtTheEnd", para_of(run("Before") + text_box(para("One") + para("Two"))),
                 "Before\n\nOne\n\nTwo"},
        DocxCase{"TextBoxInAHeading",
                 para_of(run("Title") + text_box(para("Inner", style("Heading3"))) + run("more"), style("Heading1")),
                 "# Title\n\n### Inner\n\n# more"},
        DocxCase{"TextBoxInAListItem", para_of(run("item") + text_box(para("Box")), list_at("1")),
                 "  - item\n\nBox"},
        DocxCase{"TextBoxInACell", table(row(cell(para_of(run("a") + text_box(para("b")) + run("c"))))),
                 "| a b c |\n| --- |"},
        DocxCase{"TableInATextBox", para_of(run("Before") + text_box(table(row(cell(para("x"))))) + run("after")),
                 "Before\n\n| x |\n| --- |\n\nafter"},
        // Word writes a text box twice: the drawing and its VML fallback.
        DocxCase{"AlternateContentReadsTheChoiceOnly",
                 para_of(run("Card") + alternate(choice(para("Designer")) + fallback(para("Designer")))),
                 "Card\n\nDesigner"},
        DocxCase{"AlternateContentWithOnlyAFallback", para_of(alternate(fallback(para("Only")))), "Only"},
        DocxCase{"AlternateContentTakesTheFirstChoice",
                 para_of(alternate(choice(para("first")) + choice(para("second")) + fallback(para("old")))), "first"},
        DocxCase{"TwoAlternateContentsInOneParagraph",
                 para_of(alternate(choice(para("One")) + fallback(para("One"))) + run("mid") +
                         alternate(choice(para("Two")) + fallback(para("Two")))),
                 "One\n\nmid\n\nTwo"},
        DocxCase{"AlternateContentAroundAWholeParagraph",
                 "<mc:AlternateContent>" + choice(para("new")) + fallback(para("old")) + "</mc:AlternateContent>" +
                     para("next"),
                 "new\n\nnext"},
        DocxCase{"TableWithoutRowsAddsNothing", table("") + para("after"), "after"},
        // Word never writes an empty table element; a crafted one must not hide the rest.
        DocxCase{"EmptyTableElement", para("before") + "<w:tbl/>" + para("after"),
                 "before\n\nafter"},
        DocxCase{"EmptyTableElementInsideTable",
                 table(row(cell(para("a") + "<w:tbl/>") + cell(para("b")))) + para("after"),
                 "| a | b |\n| --- | --- |\n\nafter"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocxPackage, UndeclaredEntityAddsNothingWhenTheDocumentIsNotStandalone) {
  // XML itself knows five names: lt, gt, amp, apos and quot. nbsp is HTML's and nothing declares
  // it here, so the reference is dropped and its neighbours join.
  const auto result = extract_docx(make_docx_part(
      "<w:document xmlns:w=\"urn:w\"><w:body><w:p><w:r><w:t>a&nbsp;b</w:t></w:r></w:p>"
      "</w:body></w:document>"));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, "ab");
}

TEST(DocxPackage, RefusedReferencesAfterADocumentTypeDeclarationAddNothing) {
  // The declaration holds `]>` in a quoted value and `>` in a comment and in a processing
  // instruction. A scan that took the first of these for the end would lose its place before
  // reaching `&#1;`, which must still be taken out.
  const auto result = extract_docx(make_docx_part(
      "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY e \"]>\"><!-- > --><?pi > ?>]>"
      "<w:document xmlns:w=\"urn:w\"><w:body><w:p><w:r><w:t>a&#1;b</w:t></w:r></w:p>"
      "</w:body></w:document>"));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, "ab");
}

TEST(DocxPackage, ContentStillOpenAtTheEndIsDropped) {
  // Input that stops in the middle is no error. A paragraph joins the output once it is closed, so
  // the first one stays and the open one is lost.
  const auto result = extract_docx(make_docx_part(
      "<w:document xmlns:w=\"urn:w\"><w:body>" + para("kept") + "<w:p><w:r><w:t>lost"));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, "kept");
}

TEST(DocxPackage, LargeListLevelsAreCapped) {
  // The number is the largest 64-bit unsigned value, and doubling it for the indent would
  // overflow. The cap of 16 spaces equals level 8.
  const auto result = extract_docx(make_docx(para("deep", list_at("18446744073709551615"))));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, std::string(16, ' ') + "- deep");
}

struct DocxFailure {
  const char* name;
  std::string package;
  std::string reason;
};

class DocxFailures : public ::testing::TestWithParam<DocxFailure> {};

TEST_P(DocxFailures, GiveTheReason) {
  const auto result = extract_docx(GetParam().package);
  ASSERT_FALSE(result.has_value()) << *result;
  EXPECT_EQ(result.error(), GetParam().reason);
}

// Byte positions count from 0 and columns from 1. The byte 0xFF follows the three of the opening
// tag, hence index 3; the reference without its semicolon stops the parser at the next tag, in
// column 7. A cut sequence with more bytes after it is invalid and its length is given, but one at
// the very end is incomplete. Part names are compared with their letter case, so
// `Word/document.xml` is not the main part.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocxFailures,
    ::testing::Values(
        DocxFailure{"NoMainPart", testing::make_zip({{"word/other.xml", "<x/>"}}),
                    "specified file not found in archive"},
        DocxFailure{"MainPartNameIsExact", testing::make_zip({{"Word/document.xml", "<x/>"}}),
                    "specified file not found in archive"},
        DocxFailure{"InvalidByte", make_docx_part("<a>\xFF</a>"),
                    "invalid utf-8 sequence of 1 bytes from index 3"},
        DocxFailure{"TruncatedSequenceInside", make_docx_part("<a>\xE2\x82</a>"),
                    "invalid utf-8 sequence of 2 bytes from index 3"},
        DocxFailure{"TruncatedSequenceAtTheEnd", make_docx_part("<a/>\xF0\x9F\x98"),
                    "incomplete utf-8 byte sequence from index 4"},
        DocxFailure{"MismatchedTags", make_docx_part("<a><b></a>"),
                    "ill-formed document: mismatched tag at line 1, column 9"},
        // Only a reference as XML writes it is taken out; the parser judges any other.
        DocxFailure{"ReferenceWithACapitalX", make_docx_part("<a>&#X1;</a>"),
                    "ill-formed document: not well-formed (invalid token) at line 1, column 6"},
        DocxFailure{"ReferenceWithoutItsSemicolon", make_docx_part("<a>&#1</a>"),
                    "ill-formed document: not well-formed (invalid token) at line 1, column 7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocxPackage, NotAZipArchiveGivesTheReadersDescription) {
  // The wording comes from the archive reader, so it isn't pinned. It only has to exist and differ
  // from the reason for a missing main part.
  const auto result = extract_docx("plain text, not a package");
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(result.error().empty());
  EXPECT_NE(result.error(), kDocxPartMissing);
}

// A main part of `size` bytes: a paragraph padded with white space between elements.
std::string part_of_size(std::size_t size) {
  // Spaces between the paragraph and the end of the body add nothing to the Markdown, so only the
  // size varies. The size must be at least that of head and tail together, or the unsigned
  // subtraction wraps round to a huge count.
  const std::string head = "<w:document xmlns:w=\"urn:w\"><w:body>" + para("big");
  const std::string tail = "</w:body></w:document>";
  return head + std::string(size - head.size() - tail.size(), ' ') + tail;
}

TEST(DocxPackage, MainPartOfExactlyTheLimitIsRead) {
  // The limit is inclusive: this size passes and one byte more fails.
  const auto result = extract_docx(make_docx_part(part_of_size(kDocxPartLimit)));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, "big");
}

TEST(DocxPackage, MainPartOneByteOverTheLimitIsTooLarge) {
  const auto result = extract_docx(make_docx_part(part_of_size(kDocxPartLimit + 1)));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "the document is too large to read");
}

}  // namespace
}  // namespace ramifex::attachments
