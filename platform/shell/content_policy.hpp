// What the page may load and where the web view may go: the page's content policy (nothing
// from the network) and the navigation rule (the page's own origin; inside frames only
// inline documents).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ramifex::shell {

// The page's origin; every page file is served below it.
inline constexpr std::string_view kPageOrigin = "ramifex://app";

// The address of a page file, "ramifex://app/{page}".
std::string page_address(std::string_view page);

// The content policy of the page's documents: its own files only, the document's scripts by
// hash, no remote loads, no plugins, no frames but inline documents.
std::string content_security_policy(std::span<const std::string_view> script_hashes);

// Whether the web view may load `uri` in any of its frames: the page's origin, or an inline
// frame document ("about:srcdoc", "about:blank"). Everything else is refused and never
// handed to another program.
bool is_allowed_navigation(std::string_view uri);

}  // namespace ramifex::shell
