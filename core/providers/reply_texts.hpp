#pragma once
// The activity lines the HTTP providers show while a model uses its tools.
#include <string_view>

namespace ramifex::providers {

inline constexpr std::string_view kSearchingTheWeb = "Searching the web…";
inline constexpr std::string_view kReadingAWebPage = "Reading a web page…";

}  // namespace ramifex::providers
