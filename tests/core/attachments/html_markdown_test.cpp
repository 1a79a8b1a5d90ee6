/*
 * Converts whole pages and short snippets to Markdown and compares the result exactly, so spacing,
 * padding and escapes are part of what is tested. The tests with fixed input go through convert,
 * which records an error as a failure and returns the text. The random test calls html_to_markdown
 * itself, because it checks only that the output is valid UTF-8 and wants to print the input that
 * broke it.
 */
#include "core/attachments/html_markdown.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/text/utf8.hpp"

namespace ramifex::attachments {
namespace {

std::string convert(std::string_view html) {
  const auto result = html_to_markdown(html);
  // gtest evaluates the streamed part only when the check fails, so error() is never asked of a
  // result that holds a value. ASSERT can't be used in a function that returns a value, hence
  // value_or below.
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.value_or("");
}

TEST(HtmlToMarkdown, ArticlePage) {
  const std::string page = R"html(<!DOCTYPE html>
<html><head><title>Not shown</title><style>p { color: red }</style>
<script>document.write("<p>nor this</p>")</script></head>
<body>
  <h1>Field   <em>notes</em></h1>
  <p>Some <b>bold</b>, <i> spaced italic </i> and <del>gone</del> text with a
     <a href="https://example.org/a b(c)" title='Say "hi"'>link</a>.<br>A second line<br></p>
  <h3>Smaller</h3>
  <div>Loose text in a div<script>var hidden = 1;</script></div>
  <hr>
  <h6></h6>
  <p><a href="">no target</a> and <a href="x.html"></a>empty link</p>
</body></html>)html";
  // Runs of white space shrink to one space, and the spaces inside the i element end up outside
  // its asterisks. The link's space and brackets become %20, %28 and %29, because they would end
  // the target early. A br at the end of a paragraph, an empty heading and a link without text
  // leave nothing, while a link without a target keeps its words.
  EXPECT_EQ(convert(page),
            "# Field *notes*\n"
            "\n"
            "Some **bold**, *spaced italic* and ~~gone~~ text with a "
            "[link](https://example.org/a%20b%28c%29 \"Say \\\"hi\\\"\").  \n"
            "A second line\n"
            "\n"
            "### Smaller\n"
            "\n"
            "Loose text in a div\n"
            "\n"
            "* * *\n"
            "\n"
            "no target and empty link");
}

TEST(HtmlToMarkdown, ListsQuotesAndCode) {
  const std::string page = R"html(<body>
<ul><li>one</li><li>two<ul><li>deep</li></ul></li><li><p>first</p><p>second</p></li></ul>
<ol start="98"><li>a</li><li>b</li><li>c</li></ol>
<ol><li>x</li><li>y</li><li>z</li><li>4</li><li>5</li><li>6</li><li>7</li><li>8</li><li>9</li>
<li>ten</li></ol>
<ol start="1"><li>wide</li><li>a</li><li>a</li><li>a</li><li>a</li><li>a</li><li>a</li>
<li>a</li><li>a</li><li>a</li><li>a</li><li>a</li><li>a</li><li>a</li><li>a</li><li>a</li>
</ol>
<blockquote><p>quoted</p><blockquote>inner</blockquote></blockquote>
<pre><code>let s = `tick`;
let t = ``` three ```;
</code></pre>
<pre>plain</pre>
<p>Inline <code>a `b` c</code> and <code>`edge</code> and <kbd>Ctrl</kbd>.</p>
</body>)html";
  // Markers are padded to the widest number of their list: 98 gets three spaces and 100 gets two,
  // so the texts line up. A code fence has at least three backticks and one more than the longest
  // run inside, so a run of three gives four. Inline code works alike, and gets a space at both
  // ends when its text starts with a backtick.
  EXPECT_EQ(convert(page),
            "*   one\n"
            "*   two\n"
            "    *   deep\n"
            "*   first\n"
            "\n"
            "    second\n"
            "\n"
            "98.   a\n"
            "99.   b\n"
            "100.  c\n"
            "\n"
            "1.   x\n"
            "2.   y\n"
            "3.   z\n"
            "4.   4\n"
            "5.   5\n"
            "6.   6\n"
            "7.   7\n"
            "8.   8\n"
            "9.   9\n"
            "10.  ten\n"
            "\n"
            "1.   wide\n"
            "2.   a\n"
            "3.   a\n"
            "4.   a\n"
            "5.   a\n"
            "6.   a\n"
            "7.   a\n"
            "8.   a\n"
            "9.   a\n"
            "10.  a\n"
            "11.  a\n"
            "12.  a\n"
            "13.  a\n"
            "14.  a\n"
            "15.  a\n"
            "16.  a\n"
            "\n"
            "> quoted\n"
            ">\n"
            "> > inner\n"
            "\n"
            "````\n"
            "let s = `tick`;\n"
            "let t = ``` three ```;\n"
            "````\n"
            "\n"
            "```\n"
            "plain\n"
            "```\n"
            "\n"
            "Inline ``a `b` c`` and `` `edge `` and `Ctrl`.");
}

TEST(HtmlToMarkdown, TextDirectlyInsideAListKeepsItsPlace) {
  struct Case {
    const char* html;
    const char* markdown;
  };
  // Text outside an item gets a line of its own without a marker and takes no number, so the
  // second case still counts 1, 2. In a nested list it is indented by the four columns of the
  // outer item. White space alone between items isn't text, as the last case shows.
  const Case cases[] = {
      {"<ul>loose text<li>item</li>tail words</ul><ol>before<li>one</li></ol>",
       "loose text\n*   item\ntail words\n\nbefore\n1.  one"},
      {"<ol><li>a</li> see <a href=\"x\">this</a> <em>page</em> <li>b</li></ol>",
       "1.  a\nsee [this](x) *page*\n2.  b"},
      {"<ul><li>top<ul>inner loose<li>deep</li>after deep</ul></li><li>next</li></ul>",
       "*   top\n    inner loose\n    *   deep\n    after deep\n*   next"},
      {"<ul>- not an item<br>second line<li>x</li></ul>", "\\- not an item  \nsecond line\n*   x"},
      {"<ul>\n  <li>a</li>\n  <li>b</li>\n</ul>", "*   a\n*   b"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.html), c.markdown) << c.html;
}

TEST(HtmlToMarkdown, TablesImagesAndEscapes) {
  const std::string page = R"html(<body>
<table><caption>Totals</caption>
<thead><tr><th>Name</th><th>Value</th><th>Note</th></tr></thead>
<tbody><tr><td>a|b</td><td><b>2</b></td></tr><tr><td>line<br>break</td><td></td><td>x</td></tr></tbody>
</table>
<p><img src="pic one.png" alt="A *pic*"> <img alt="no source"></p>
<p>Stars * and _under_ [brackets] \ back</p>
<p># not a heading</p>
<p>&gt; not a quote</p>
<p>- not an item<br>+ nor this<br>12. nor this<br>3) nor this<br>---</p>
<p>&lt;b&gt;tags stay text&lt;/b&gt; &amp; entities decode&nbsp;here</p>
</body>)html";
  // A short body row is filled up to three columns. Inside a cell a pipe is escaped and a line
  // break becomes a space, since a Markdown table row has to stay on one line. Signs that would
  // open a heading, quote, list or rule are escaped at the start of a line, also after a br. An
  // image without a source gives nothing.
  EXPECT_EQ(convert(page),
            "Totals\n"
            "\n"
            "| Name | Value | Note |\n"
            "| --- | --- | --- |\n"
            "| a\\|b | **2** |  |\n"
            "| line break |  | x |\n"
            "\n"
            "![A \\*pic\\*](pic%20one.png)\n"
            "\n"
            "Stars \\* and \\_under\\_ \\[brackets\\] \\\\ back\n"
            "\n"
            "\\# not a heading\n"
            "\n"
            "\\> not a quote\n"
            "\n"
            "\\- not an item  \n"
            "\\+ nor this  \n"
            "12\\. nor this  \n"
            "3\\) nor this  \n"
            "\\---\n"
            "\n"
            "<b>tags stay text</b> & entities decode\u00a0here");
}

TEST(HtmlToMarkdown, NumericReferencesOutsideUnicodeGiveTheReplacementCharacter) {
  struct Case {
    const char* html;
    const char* markdown;
  };
  // 4294967393 is 2^32 + 97, so a value wrapped to 32 bits would come out as the letter a;
  // 2147483648 is one past the largest signed 32-bit number. Hex 110000 is one past the last code
  // point and D800 is a surrogate. Leading zeros don't make a number too large: the long reference
  // is still 66, the letter B. Without digits the characters stay as text.
  const Case cases[] = {
      {"a&#999999999999b", "a\uFFFDb"},
      {"a&#4294967393;b", "a\uFFFDb"},
      {"a&#2147483648;b", "a\uFFFDb"},
      {"a&#x110000;b", "a\uFFFDb"},
      {"a&#XFFFFFFFFFFFF;b", "a\uFFFDb"},
      {"a&#0;b", "a\uFFFDb"},
      {"a&#xD800;b", "a\uFFFDb"},
      {"a&#x10FFFF;b", "a\U0010FFFFb"},
      {"a&#x1F600;&#65;&#00000000000066;b", "a\U0001F600ABb"},
      {"a &# b &#x; c", "a &# b &#x; c"},
      {"<a href=\"x&#99999999999;\">link</a>", "[link](x\uFFFD)"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.html), c.markdown) << c.html;
}

TEST(HtmlToMarkdown, OutputIsAlwaysUtf8) {
  // The pieces join into broken references, unclosed tags and comments, and bytes that aren't
  // UTF-8: ED A0 80 would be a surrogate and F4 90 80 80 a value past U+10FFFF.
  const std::vector<std::string> fragments = {"&#", "&#x", "9", "99999", "F", "ffff", ";", "a", " ",
                                              "<p>", "<a href=\"", "\">", "<pre>", "\xff", "\xc3", "\xed\xa0\x80",
                                              "\xf4\x90\x80\x80", "&amp", "<!--", "<ul>", "<li>"};
  // The fixed seed gives the same inputs in every run, so a failure can be repeated.
  std::mt19937 random(33);
  for (int round = 0; round < 3000; ++round) {
    std::string html;
    // The length is drawn once per round, from 0 to 23 pieces.
    for (std::size_t n = random() % 24; n > 0; --n) html += fragments[random() % fragments.size()];
    const auto markdown = html_to_markdown(html);
    ASSERT_TRUE(markdown.has_value()) << html;
    EXPECT_TRUE(text::is_valid_utf8(*markdown)) << ::testing::PrintToString(html);
  }
}

TEST(HtmlToMarkdown, PageOfScriptsAndStylesIsEmpty) {
  EXPECT_EQ(convert("<script>var a = '<p>x</p>';</script><style>body { margin: 0 }</style>"), "");
  EXPECT_EQ(convert(""), "");
}

}  // namespace
}  // namespace ramifex::attachments
