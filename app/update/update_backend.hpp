// The self-updater behind an interface: `check` asks the feed and keeps what it found for
// `install`, which downloads, verifies and puts the new program in place. The running
// application uses the feed backend; tests script one.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "core/rt/cancel_token.hpp"

namespace ramifex::app {

struct FoundRelease {
  std::string version;
  std::string notes;  // "" when the release has none
};

class UpdateBackend {
 public:
  virtual ~UpdateBackend() = default;

  // A newer release, or nothing; the outcome replaces the kept release either way. `stop`
  // cancelled: the work ends soon with a failure.
  virtual std::expected<std::optional<FoundRelease>, std::string> check(const rt::CancelToken& stop) = 0;
  // Takes the kept release out ("No update to install." when there is none) and installs it.
  // `stop` is honoured until the program is replaced: from then on the install completes and
  // reports success, since the new program is in place.
  virtual std::expected<void, std::string> install(const rt::CancelToken& stop) = 0;
};

inline constexpr std::string_view kNoUpdateToInstall = "No update to install.";

}  // namespace ramifex::app
