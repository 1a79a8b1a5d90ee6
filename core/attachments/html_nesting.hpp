#pragma once
// A one-pass estimate of how deep an HTML5 parser would nest a page's elements, so pages
// built to exhaust the parser or the converter are refused before either sees them.
#include <cstddef>
#include <string_view>

namespace ramifex::attachments {

// Pages nested deeper than this are not converted.
inline constexpr std::size_t kHtmlNestingLimit = 1000;

// The deepest nesting of counting elements found by a tag scan of the text (no tree).
std::size_t html_nesting_depth(std::string_view html);

}  // namespace ramifex::attachments
