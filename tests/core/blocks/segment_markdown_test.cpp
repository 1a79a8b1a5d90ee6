/*
 * Checks how a markdown message is cut into blocks, each with its source text and list depth. Most
 * tests are tables of input and expected segments that go through one comparing helper. Others
 * build large inputs in code to reach the depth and table limits, and the last one checks the ids
 * that are added when segments become blocks.
 */
#include "core/model/blocks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/ids.hpp"

namespace ramifex::model {
namespace {

// Lets the tables write depths as plain ints; the cast to eight bits means a depth here must lie
// between 0 and 255.
std::vector<Segment> segs(std::initializer_list<std::pair<std::string, int>> list) {
  std::vector<Segment> out;
  for (const auto& [md, depth] : list) out.push_back({md, static_cast<std::uint8_t>(depth)});
  return out;
}

// Prints the depth and text of each segment with a rule between them, so a failed case shows where
// the cuts fell.
std::string show(const std::vector<Segment>& segments) {
  std::string out;
  for (const auto& s : segments) out += "[" + std::to_string(s.depth) + "] " + s.md + "\n---\n";
  return out;
}

struct Case {
  const char* name;
  std::string text;
  std::vector<Segment> expected;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // The streamed part, with its second call of segment_markdown, runs only when the comparison
    // fails.
    EXPECT_EQ(segment_markdown(c.text), c.expected)
        << c.name << "\ngot:\n" << show(segment_markdown(c.text));
  }
}

// Depth counts list nesting: "  - logs" inside "- Gather inputs" becomes "- logs" at depth 1. The
// fence and the table each stay in one piece, and the blank lines between blocks belong to no
// segment.
TEST(SegmentMarkdown, WorkedExample) {
  const std::string text =
      "## Plan\n\nWe start with the data.\n\n- Gather inputs\n  - logs\n  - metrics\n- Decide\n\n"
      "```python\nprint(1)\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";
  EXPECT_EQ(segment_markdown(text), segs({
                                        {"## Plan", 0},
                                        {"We start with the data.", 0},
                                        {"- Gather inputs", 0},
                                        {"- logs", 1},
                                        {"- metrics", 1},
                                        {"- Decide", 0},
                                        {"```python\nprint(1)\n```", 0},
                                        {"| a | b |\n|---|---|\n| 1 | 2 |", 0},
                                    }));
}

// Only a list nested directly in an item is split off; a quote, fence, table or break inside an
// item stays in that item's text. When text follows the nested list, as in "- a", "  - b", "
// after", the item keeps both of its parts in one segment, and that segment comes before the one
// for "- b". The case with NUL bytes passes its length of 16 to std::string, because a plain
// literal would end at the first NUL.
TEST(SegmentMarkdown, EdgeCases) {
  expect_cases({
      {"empty", "", {}},
      {"blank", " \n\t\n\xe3\x80\x80\n", {}},
      {"one paragraph, trailing blank lines and spaces", "Hello  \n\n \n", segs({{"Hello", 0}})},
      {"three levels", "- a\n  - b\n    - c\n", segs({{"- a", 0}, {"- b", 1}, {"- c", 2}})},
      {"item holding only a list", "- - x\n", segs({{"-", 0}, {"- x", 1}})},
      {"space before a top-level marker is kept", " - a\n - b\n", segs({{" - a", 0}, {" - b", 0}})},
      {"quote holding a list", "> - a\n> - b\n", segs({{"> - a\n> - b", 0}})},
      {"item holding a fenced code block", "- x\n\n  ```\n  code\n  ```\n",
       segs({{"- x\n\n  ```\n  code\n  ```", 0}})},
      {"item holding a table", "- x\n\n  | a | b |\n  |---|---|\n  | 1 | 2 |\n",
       segs({{"- x\n\n  | a | b |\n  |---|---|\n  | 1 | 2 |", 0}})},
      {"list in a quote in an item", "- x\n  > - y\n  > - z\n", segs({{"- x\n  > - y\n  > - z", 0}})},
      {"break between paragraphs", "one\n\n---\n\ntwo\n", segs({{"one", 0}, {"---", 0}, {"two", 0}})},
      {"break inside an item", "- a\n\n  ***\n\n  b\n", segs({{"- a\n\n  ***\n\n  b", 0}})},
      {"reference definition between paragraphs", "one\n\n  [a]: /url  \n\ntwo\n",
       segs({{"one", 0}, {"[a]: /url", 0}, {"two", 0}})},
      {"ordered list markers", "1. one\n2. two\n   1) inner\n",
       segs({{"1. one", 0}, {"2. two", 0}, {"1) inner", 1}})},
      {"item text around a nested list", "- a\n  - b\n\n  after\n",
       segs({{"- a\n  \n  after", 0}, {"- b", 1}})},
      {"byte-order mark is a block of its own", "\xef\xbb\xbf# Title\n",
       segs({{"\xef\xbb\xbf", 0}, {"# Title", 0}})},
      {"CR LF and lone CR line ends", "a\r\nb\r\n\r\n- x\r- y\r",
       segs({{"a\r\nb", 0}, {"- x", 0}, {"- y", 0}})},
      {"NUL bytes keep positions", std::string("a\0b\n\n- x\0\n  - y\n", 16),
       segs({{std::string("a\0b", 3), 0}, {std::string("- x\0", 4), 0}, {"- y", 1}})},
      {"indented nested marker keeps one space", "- a\n   - b\n", segs({{"- a", 0}, {" - b", 1}})},
      {"task list items", "- [ ] todo\n- [x] done\n", segs({{"- [ ] todo", 0}, {"- [x] done", 0}})},
      {"html block", "<div>\nx\n</div>\n\npara\n", segs({{"<div>\nx\n</div>", 0}, {"para", 0}})},
      {"leading white space of a top-level block", "   para\n", segs({{"para", 0}})},
  });
}

// Places where the parser's positions are off; each was found by the conservation
// property below.
TEST(SegmentMarkdown, ParserPositionRepairs) {
  expect_cases({
      {"closing hashes of a heading", "# Head ##\nnext\n", segs({{"# Head ##", 0}, {"next", 0}})},
      {"setext heading followed by a line", "Title\n=====\nnext line\n",
       segs({{"Title\n=====", 0}, {"next line", 0}})},
      {"two-line setext heading", "Title\nmore\n---\n\npara\n",
       segs({{"Title\nmore\n---", 0}, {"para", 0}})},
      {"reference definitions opening a paragraph", "[a]: /u\n[b]: /v\npara text\nmore\n",
       segs({{"[a]: /u\n[b]: /v", 0}, {"para text\nmore", 0}})},
      {"table interrupting a paragraph", "p1\np2\n| a | b |\n|---|---|\n| 1 | 2 |\n",
       segs({{"p1\np2", 0}, {"| a | b |\n|---|---|\n| 1 | 2 |", 0}})},
      {"a textarea block ends at a blank line", "<textarea>\n\n</textarea>\n",
       segs({{"<textarea>", 0}, {"</textarea>", 0}})},
      {"a pre block closed by another kind's closer on its own line", "<pre></style>\nl\n",
       segs({{"<pre></style>", 0}, {"l", 0}})},
      {"a script block closed by another kind's closer", "<script>\n</pre>\n\ntext\n",
       segs({{"<script>\n</pre>", 0}, {"text", 0}})},
      {"a style block closed in upper case", "<STYLE>\na\n</Script>\nb\n",
       segs({{"<STYLE>\na\n</Script>", 0}, {"b", 0}})},
      {"an empty heading in a nested item", "- - #\n  - y\n", segs({{"-", 0}, {"- #", 1}, {"- y", 1}})},
      {"an empty heading in an item", "- #\n", segs({{"- #", 0}})},
      {"closing hashes of a heading in a nested item", "- x\n  - # a #\n",
       segs({{"- x", 0}, {"- # a #", 1}})},
  });
}

TEST(SegmentMarkdown, DepthStopsAt255) {
  std::string text;
  // Each level is indented two more spaces than the one before, so every item is nested in the
  // previous one and item n would have depth n.
  for (int level = 0; level < 300; ++level) text += std::string(2 * level, ' ') + "- x\n";
  const auto segments = segment_markdown(text);
  ASSERT_EQ(segments.size(), 300u);
  EXPECT_EQ(segments[254].depth, 254);
  EXPECT_EQ(segments[255].depth, 255);
  // Depth is held in eight bits and stays at 255 from there on. Wrapping around would give 299 -
  // 256 = 43 here.
  EXPECT_EQ(segments[299].depth, 255);
  EXPECT_EQ(segments[299].md, "- x");
}

// Builds a paragraph line followed directly by a table whose body rows have a single cell, however
// wide the header is. A parser that pads short rows must then add cells - 1 cells to each row, so
// a small text can ask for a very large table.
std::string table(std::size_t cells, std::size_t rows) {
  std::string header = "|";
  std::string delimiter = "|";
  for (std::size_t i = 0; i < cells; ++i) {
    header += " h |";
    delimiter += "---|";
  }
  std::string text = "intro\n" + header + "\n" + delimiter + "\n";
  for (std::size_t i = 0; i < rows; ++i) text += "| r |\n";
  return text;
}

// A table interrupting a paragraph is a block of its own; a table too large to pad is read
// as text and stays in the paragraph.
TEST(SegmentMarkdown, OversizedTableIsReadAsText) {
  // Two segments mean that "intro" and the table were separated; one segment means that the table
  // lines stayed in the paragraph. One row more tips the result from the first to the second.
  EXPECT_EQ(segment_markdown(table(2, 100'000)).size(), 2u) << "at the limit";
  EXPECT_EQ(segment_markdown(table(2, 100'001)).size(), 1u) << "past the limit";
  // The crafted message that would otherwise take minutes and gigabytes.
  const std::string crafted = table(2'000, 40'000);
  const auto segments = segment_markdown(crafted);
  ASSERT_EQ(segments.size(), 1u);
  // The segment drops the final line end, so it is added back before comparing; nothing else may
  // be lost.
  EXPECT_EQ(segments[0].md + "\n", crafted);
}

// Splitting the same text twice must give equal text and depth but different ids, so an id cannot
// be derived from the content or the position alone.
TEST(SplitIntoBlocks, FreshIdsForTheSameSegments) {
  const std::string text = "a\n\n- b\n  - c\n";
  const auto first = split_into_blocks(text);
  const auto second = split_into_blocks(text);
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 3u);
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_TRUE(is_valid_id(first[i].id, 'b'));
    EXPECT_NE(first[i].id, second[i].id);
    EXPECT_EQ(first[i].md, second[i].md);
    EXPECT_EQ(first[i].depth, second[i].depth);
  }
  EXPECT_EQ(first[2].md, "- c");
  EXPECT_EQ(first[2].depth, 1);
}

}  // namespace
}  // namespace ramifex::model
