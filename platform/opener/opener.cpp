/*
 * Passes an address to the desktop only after its beginning matches one of four allowed prefixes;
 * any other address comes back as a refusal text without reaching GIO.
 */
#include "platform/opener/opener.hpp"

#include <array>

#include <fmt/core.h>
#include <gio/gio.h>

namespace ramifex::opener {

bool is_openable_url(std::string_view url) {
  constexpr std::array<std::string_view, 4> kAllowed{"http://", "https://", "mailto:", "tel:"};
  for (auto prefix : kAllowed) {
    if (url.starts_with(prefix)) return true;
  }
  return false;
}

std::string url_refused_text(std::string_view url) {
  return fmt::format("Not allowed to open {}: only http, https, mailto and tel links open.", url);
}

std::expected<void, std::string> open_url(std::string_view url) {
  if (!is_openable_url(url)) return std::unexpected(url_refused_text(url));
  // GIO needs a null-terminated string, which a view does not promise.
  std::string text(url);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return std::unexpected(message);
  }
  return {};
}

}  // namespace ramifex::opener
