/*
 * Builds the page's addresses and policy texts and decides by prefix which addresses the web view
 * may load.
 */
#include "platform/shell/content_policy.hpp"

#include <fmt/core.h>

namespace ramifex::shell {

std::string page_address(std::string_view page) { return fmt::format("{}/{}", kPageOrigin, page); }

std::string content_security_policy(std::span<const std::string_view> script_hashes) {
  // Each hash is appended after a space: one entry "'sha256-x'" gives "script-src 'self'
  // 'sha256-x'". Entries must already carry their quotes.
  std::string scripts = "'self'";
  for (auto hash : script_hashes) scripts += fmt::format(" {}", hash);
  return fmt::format(
      "default-src 'self'; script-src {}; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
      "font-src 'self'; connect-src 'self'; media-src 'self' blob:; frame-src ramifex-picture:; worker-src 'none'; "
      "object-src 'none'; base-uri 'none'; form-action 'none'",
      scripts);
}

std::string_view picture_content_security_policy() {
  return "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:; "
         "font-src data:";
}

bool is_allowed_navigation(std::string_view uri) {
  if (uri == "about:srcdoc" || uri == "about:blank" || uri.starts_with(kPicturePrefix)) return true;
  return uri.starts_with(kPageOrigin) && uri.substr(kPageOrigin.size()).starts_with("/");
}

}  // namespace ramifex::shell
