// The "ramifex" URI scheme: serves the embedded page files under "ramifex://app/", each
// decompressed when asked for, with the page's content policy. Unknown files are 404.
// The "ramifex-picture" scheme: serves the picture document its address carries, with the
// picture policy, so a picture's frame runs its own script but reaches no network.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "platform/shell/assets.hpp"

namespace ramifex::shell {

inline constexpr const char* kPageScheme = "ramifex";
inline constexpr const char* kPictureScheme = "ramifex-picture";

// Registers the scheme on `context` (secure and CORS-enabled, so module scripts load) and
// answers it from `assets`, which must outlive the context.
void register_page_scheme(WebKitWebContext* context, const AssetTable& assets);

// The document a picture address carries (base64url of its UTF-8 bytes after the picture
// prefix), or nothing when the address is not one.
std::optional<std::string> picture_document(std::string_view uri);

// Registers the picture scheme on `context` (secure, like the page's own).
void register_picture_scheme(WebKitWebContext* context);

}  // namespace ramifex::shell
