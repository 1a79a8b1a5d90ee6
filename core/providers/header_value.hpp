#pragma once
// Whether a text can travel as an HTTP header value. The client library passes CR and LF
// through, so an API key holding a line break would inject headers: every request checks
// its header values before sending, and the key commands refuse such a key when pasted.
#include <string_view>

namespace ramifex::providers {

inline constexpr std::string_view kKeyCannotBeSent =
    "That key contains characters that can't be sent. Paste it again.";

// False when the text holds a control character other than tab, or DEL.
bool is_sendable_header_value(std::string_view value);

}  // namespace ramifex::providers
