#pragma once
// HTML pages to markdown: an HTML5 parse, then our own walk of the tree that writes every
// element as markdown or plain text (never as HTML) and drops scripts and styles.
#include <expected>
#include <string>
#include <string_view>

namespace ramifex::attachments {

inline constexpr std::string_view kHtmlUnparsable = "the page could not be parsed";

// The markdown of a page given as UTF-8 text, or the reason it can't be converted.
std::expected<std::string, std::string> html_to_markdown(std::string_view html);

}  // namespace ramifex::attachments
