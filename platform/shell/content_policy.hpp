// What the page may load and where the web view may go: the page's content policy (nothing
// from the network), the policy of picture documents, and the navigation rule (the page's own
// origin; inside frames also picture documents and inline documents).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ramifex::shell {

// The page's origin; every page file is served below it.
inline constexpr std::string_view kPageOrigin = "ramifex://app";

// Picture documents are served under this prefix, the document itself in the address.
inline constexpr std::string_view kPicturePrefix = "ramifex-picture://picture/";

// The address of a page file, "ramifex://app/{page}".
std::string page_address(std::string_view page);

// The content policy of the page's documents: its own files only, the document's scripts by
// hash, no remote loads, no plugins, no frames but picture documents.
std::string content_security_policy(std::span<const std::string_view> script_hashes);

// The content policy of a picture document: its own inline script and style, images and fonts
// only from data, nothing from the network or the page.
std::string_view picture_content_security_policy();

// Whether the web view may load `uri` in any of its frames: the page's origin, a picture
// document, or an inline frame document ("about:srcdoc", "about:blank"). Everything else is
// refused and never handed to another program. WebKitGTK does not tell the top frame from
// the others here; a picture document in the top frame would be harmless, as the bridge is
// injected only into the page's origin and the picture's policy keeps it off the network.
bool is_allowed_navigation(std::string_view uri);

}  // namespace ramifex::shell
