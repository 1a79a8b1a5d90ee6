#pragma once
// The route of an app-server line in one pass over its bytes, for lines of the usual form. The
// reader routes every line the app-server writes, and the general JSON reader takes most of that
// time, so the usual lines take this pass and the unusual ones the general reader.
#include <optional>
#include <string_view>

#include "core/providers/codex_wire.hpp"

namespace ramifex::providers {

// What `CodexLineScanner` would answer for a line this pass can judge alone: a well-formed JSON
// value without a byte-order mark, a number with an exponent or of over 300 characters, nesting
// beyond kCodexMaxLineDepth, or an escape in a member name or thread id that matters for the
// route. None for any other line, valid or not, which the general reader then judges. The thread
// id is a view into the line.
std::optional<CodexLineRoute> quick_codex_route(std::string_view line);

}  // namespace ramifex::providers
