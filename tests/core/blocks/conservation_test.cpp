// Every character of a message that is not white space lands in exactly one block: a
// random mix of markdown fragments is split and the characters are counted on both sides.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/model/blocks.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::model {
namespace {

const std::vector<std::string> FRAGMENTS = {
    "- ", "* ", "+ ", "1. ", "2) ", " ", "  ", "   ", "    ", "\t", "\n", "\n", "\n", "\r\n",
    "\r", "> ", ">", "# ", "## ", "#", " ##", "===", "---", "***", "___", "|", "| a |", "|---|",
    "| --- | :-: |", "```", "~~~", "[a]: /u", "[a]", "[x] ", "[ ] ", "**", "_", "~~", "`", "\\",
    "x", "word", "two words", "<div>", "</div>", "<!--", "-->", "http://e.x", std::string(1, '\0'),
    "\xc3\xa9", "\xc2\xa0", "\xe2\x80\xa8", "\xef\xbb\xbf", "-", "1.", ":", "!", "[b]: <u> 't'",
};

std::map<char32_t, int> visible_scalars(std::string_view text) {
  std::map<char32_t, int> counts;
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = text::decode_scalar(text, at);
    const char32_t key = decoded.valid ? decoded.scalar : 0x110000 + static_cast<unsigned char>(text[at]);
    if (!decoded.valid || !text::is_white_space(decoded.scalar)) ++counts[key];
    at += decoded.valid ? decoded.length : 1;
  }
  return counts;
}

// Random texts of the fragments, each split and its characters counted on both sides.
void expect_every_visible_character_once(const std::vector<std::string>& fragments, unsigned seed,
                                         int rounds, int longest) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
  std::uniform_int_distribution<int> length(1, longest);
  for (int round = 0; round < rounds; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += fragments[pick(random)];
    std::map<char32_t, int> in_blocks;
    for (const Segment& segment : segment_markdown(text)) {
      ASSERT_FALSE(segment.md.empty());
      for (const auto& [scalar, count] : visible_scalars(segment.md)) in_blocks[scalar] += count;
    }
    ASSERT_EQ(in_blocks, visible_scalars(text)) << "round " << round << ": " << ::testing::PrintToString(text);
  }
}

TEST(SegmentMarkdown, KeepsEveryVisibleCharacterExactlyOnce) {
  expect_every_visible_character_once(FRAGMENTS, 20260301, 20000, 40);
}

// HTML blocks of every kind, nested lists and headings, where the parser's own positions
// are least to be trusted.
const std::vector<std::string> BLOCK_FRAGMENTS = {
    "<script>", "</script>", "<pre>", "</pre>", "<style>", "</style>", "<textarea>", "</textarea>",
    "<PRE ", ">", "<!--", "-->", "<?", "?>", "<!X", "<![CDATA[", "]]>", "<div>", "</div>", "<x>",
    "- ", "  - ", "    - ", "1. ", "* ", "> ", "#", "# ", "## ", " #", "===", "---", "\n", "\n",
    "\n\n", "\r\n", "x", "l", " ", "  ", "```", "| a |", "|---|",
};

TEST(SegmentMarkdown, KeepsEveryVisibleCharacterOfHtmlBlocksListsAndHeadings) {
  expect_every_visible_character_once(BLOCK_FRAGMENTS, 20261216, 5000, 30);
}

}  // namespace
}  // namespace ramifex::model
