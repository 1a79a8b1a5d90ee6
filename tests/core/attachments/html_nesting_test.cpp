/*
 * Feeds small and very large pages to html_nesting_depth and compares the deepest level it
 * reports, which is the peak and not the level at the end of the input. The cases settle which
 * tags add a level, which stretches are skipped as comments or raw text, and how the rules change
 * inside svg and math.
 */
#include "core/attachments/html_nesting.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/repeat.hpp"

namespace ramifex::attachments {
namespace {

using testing::repeat;

// Opens all the tags before closing the first, so the peak equals depth: "g" and 2 give
// <g><g>x</g></g>.
std::string nested(std::string_view tag, std::size_t depth) {
  return repeat("<" + std::string(tag) + ">", depth) + "x" +
         repeat("</" + std::string(tag) + ">", depth);
}

struct NestingCase {
  const char* name;
  std::string html;
  std::size_t depth;
};

class NestingDepth : public ::testing::TestWithParam<NestingCase> {};

TEST_P(NestingDepth, IsEstimated) { EXPECT_EQ(html_nesting_depth(GetParam().html), GetParam().depth); }

// Some traces: after <a></a> the div and the second a are open together, which gives 2. Both <!-->
// and <!---> are complete comments, so the divs behind them count. Each <g/> closes itself, so a
// hundred of them leave the svg's single level. The two font cases differ only in the color
// attribute: with it the count stops at svg and font, without it title and div are foreign content
// too and make 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, NestingDepth,
    ::testing::Values(
        NestingCase{"Empty", "", 0},
        NestingCase{"PlainText", "just words", 0},
        NestingCase{"ThousandDivs", nested("div", 1000), 1000},
        NestingCase{"ThousandAndOneDivs", nested("div", 1001), 1001},
        NestingCase{"CapitalsCountToo", nested("DIV", 3), 3},
        NestingCase{"SiblingsDoNotAdd", repeat("<div>x</div>", 50), 1},
        NestingCase{"ParagraphsDoNotCount", nested("p", 5000), 0},
        NestingCase{"ListItemsDoNotCount", repeat("<li>", 5000), 0},
        NestingCase{"TableCellsDoNotCount", "<table><tr><td><div>x</div></td></tr></table>", 2},
        NestingCase{"RepeatedAnchorsCountOnce", repeat("<a href=x>", 100), 1},
        NestingCase{"AnchorCountsAgainAfterItsEnd", "<a></a><div><a>", 2},
        NestingCase{"HeadingsShareOneFlag", "<h1><h2><h6>", 1},
        NestingCase{"CommentHidesTags", "<div><!--" + repeat("<div>", 3000) + "--></div>", 1},
        NestingCase{"CommentEndingWithBang", "<!--" + repeat("<div>", 10) + "--!><div>", 1},
        NestingCase{"EmptyComments", "<!--><div><!---><div>", 2},
        NestingCase{"UnclosedCommentRunsToTheEnd", "<!--" + repeat("<div>", 10), 0},
        NestingCase{"ScriptHidesTags", "<script>" + repeat("<div>", 3000) + "</script><div>", 1},
        NestingCase{"UnclosedStyleRunsToTheEnd", "<style>" + repeat("<div>", 10), 0},
        NestingCase{"TextAreaHidesTags", "<textarea><div><div></textarea>", 0},
        NestingCase{"LessThanInText", "a < b and c <3 d <", 0},
        NestingCase{"EndTagMustStartWithALetter", "<div></3div></ div>", 1},
        NestingCase{"DeclarationsAreSkipped", "<!DOCTYPE html><?xml x?><div>", 1},
        NestingCase{"QuotedGreaterThanStaysInTheTag", "<div title=\"a>b\"><div title='>'>", 2},
        NestingCase{"EndTagNeverGoesBelowZero", "</div></div><div>", 1},
        NestingCase{"SvgWithThousandGroups", "<svg>" + nested("g", 1000) + "</svg>", 1001},
        NestingCase{"SelfClosingSvgChangesNothing", "<svg/><div>", 1},
        NestingCase{"SelfClosingInForeignContent", "<svg>" + repeat("<g/>", 100), 1},
        // The div leaves foreign content, yet the depth the svg and g added stays.
        NestingCase{"BreakoutKeepsTheDepth", "<svg><g><div><div>", 4},
        // Out of foreign content the title holds raw text, so the div after it is hidden.
        NestingCase{"FontWithColourBreaksOut", "<svg><font color=red><title><div>", 2},
        NestingCase{"PlainFontStaysForeign", "<svg><font><title><div>", 4},
        NestingCase{"IntegrationPointKeepsForeignStack", "<svg><foreignObject><div></div>", 3},
        NestingCase{"TitleInSvgIsNotRawText", "<svg><title><div></title><div>", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NestingDepth, DeepForeignStackStopsGrowing) {
  // Far past the foreign stack's cap: the scan still counts every level.
  EXPECT_EQ(html_nesting_depth(repeat("<svg>", 6000)), 6000u);
  // The div is a different tag behind 5000 open math elements, so 5001 shows that ordinary start
  // tags still count at that depth.
  EXPECT_EQ(html_nesting_depth(repeat("<math>", 5000) + "<div>"), 5001u);
}

}  // namespace
}  // namespace ramifex::attachments
