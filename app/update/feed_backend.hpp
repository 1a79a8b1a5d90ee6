// The self-updater: the signed feed over HTTPS, the program downloaded beside the running
// one, checked with minisign before anything may run it, and renamed over it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "app/update/update_backend.hpp"
#include "platform/updater/update_feed.hpp"

namespace ramifex::app {

struct FeedBackendConfig {
  std::string endpoint;         // the feed's HTTPS address, ending in "/latest.json"
  std::string public_key;       // base64 of a minisign public-key file
  std::string platform_key;     // the feed's name for this platform, e.g. "linux-x86_64"
  std::string running_version;
  std::filesystem::path program;  // the path the running program was started from
  std::optional<std::filesystem::path> ca_file;  // tests only: their own authority
  std::uint64_t max_feed_bytes = 1ull << 20;
  std::uint64_t max_program_bytes = 256ull << 20;
  std::chrono::milliseconds request_limit{30'000};
};

// The feed's platform name of the machine this program was built for.
std::string this_platform_key();

class FeedBackend : public UpdateBackend {
 public:
  explicit FeedBackend(FeedBackendConfig config) : config_(std::move(config)) {}

  std::expected<std::optional<FoundRelease>, std::string> check(const rt::CancelToken& stop) override;
  std::expected<void, std::string> install(const rt::CancelToken& stop) override;

 private:
  const FeedBackendConfig config_;
  std::mutex slot_mutex_;
  std::optional<updater::FeedRelease> slot_;  // the release found by the last check
};

}  // namespace ramifex::app
