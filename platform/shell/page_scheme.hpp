// The "ramifex" URI scheme: serves the embedded page files under "ramifex://app/", each
// decompressed when asked for, with the page's content policy. Unknown files are 404.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

#include "platform/shell/assets.hpp"

namespace ramifex::shell {

inline constexpr const char* kPageScheme = "ramifex";

// Registers the scheme on `context` (secure and CORS-enabled, so module scripts load) and
// answers it from `assets`, which must outlive the context.
void register_page_scheme(WebKitWebContext* context, const AssetTable& assets);

}  // namespace ramifex::shell
