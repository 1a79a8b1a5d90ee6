#pragma once
// HTML's ASCII whitespace: what separates attributes and what the text runs collapse.

namespace ramifex::attachments {

constexpr bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace ramifex::attachments
