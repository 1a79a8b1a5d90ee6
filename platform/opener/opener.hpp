// Opening addresses with the desktop's default application, through GIO and never a shell.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace ramifex::opener {

// Only web, mail and telephone links may be opened: the text begins with "http://",
// "https://", "mailto:" or "tel:".
bool is_openable_url(std::string_view url);

// The refusal of an address that may not be opened.
std::string url_refused_text(std::string_view url);

// Opens the address in the default application for its scheme; anything else is refused.
std::expected<void, std::string> open_url(std::string_view url);

}  // namespace ramifex::opener
