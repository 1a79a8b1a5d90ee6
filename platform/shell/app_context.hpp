// The application context: the read-only record, fixed when the program is built, that the
// shell starts with (identity, the one window, updater settings, what the page may call,
// and the embedded page).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/shell/assets.hpp"

namespace ramifex::shell {

struct Identity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;  // the bundle identifier, reverse-domain form
  std::string_view description;
  std::string_view authors;
  std::string_view package_name;
};

struct WindowConfig {
  std::string_view label;
  std::string_view page;  // a key of the assets, without its leading "/"
  std::string_view title;
  double width;
  double height;
  std::span<const std::string_view> icons = {};  // PNG files of one drawing at several sizes
};

struct UpdaterConfig {
  std::string_view endpoint;  // the release description, an HTTPS address ending in "/latest.json"
  std::string_view pubkey;    // base64 of a minisign public-key file
  bool require_signed_version;
  std::string_view ca_file = {};  // test builds only: the authority their feed's certificate is signed by
};

struct AppContext {
  Identity identity;
  WindowConfig window;
  std::optional<UpdaterConfig> updater;  // absent in development builds
  std::span<const std::string_view> page_operations;  // the shell operations the page may call
  const AssetTable* assets;
};

}  // namespace ramifex::shell
