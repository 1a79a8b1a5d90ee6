/*
 * Finds a newer release in the update feed, keeps it, and later downloads, verifies and installs
 * the program it names. `check` and `install` share only `slot_`, so `install` has nothing to do
 * until a `check` has found something. `slot_mutex_` is held just for reading or changing the
 * slot, not during network work. A failing step returns its error text at once, and `commit` is
 * reached only after the signature has been verified.
 */
#include "app/update/feed_backend.hpp"

#include <sys/utsname.h>

#include <utility>

#include "platform/updater/https_get.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/program_replacement.hpp"
#include "platform/updater/semver.hpp"

namespace ramifex::app {

namespace {

constexpr std::string_view kFeedTooLarge = "The update feed is larger than allowed.";
constexpr std::string_view kProgramTooLarge = "The update is larger than allowed.";
constexpr std::string_view kBadRunningVersion = "The running version is not a valid version.";

// Whether the feed's version is above the running one.
std::expected<bool, std::string> is_newer(std::string_view offered, std::string_view running) {
  auto offered_version = updater::parse_semver(offered);
  auto running_version = updater::parse_semver(running);
  if (!running_version) return std::unexpected(std::string(kBadRunningVersion));
  // A feed version that doesn't parse counts as not newer, while an unreadable running version is
  // an error, since nothing can be compared with it. By semver precedence 1.10.0 is above 1.9.0;
  // equal versions give false.
  return offered_version && updater::compare_precedence(*offered_version, *running_version) > 0;
}

}  // namespace

std::string this_platform_key() {
  struct utsname names {};
  ::uname(&names);
  // The kernel's machine name at run time: x86_64 gives "linux-x86_64".
  return std::string("linux-") + names.machine;
}

std::expected<std::optional<FoundRelease>, std::string> FeedBackend::check(const rt::CancelToken& stop) {
  std::string text;
  updater::GetOptions options{.accept = "application/json",
                              .max_bytes = config_.max_feed_bytes,
                              .too_large = kFeedTooLarge,
                              .connect_limit = config_.request_limit,
                              .total_limit = config_.request_limit,
                              .ca_file = config_.ca_file};
  auto fetched = updater::https_get(config_.endpoint, options, stop, [&text](std::string_view bytes) {
    text += bytes;
    return std::expected<void, std::string>();
  });
  if (!fetched) return std::unexpected(std::move(fetched.error()));
  auto release = updater::parse_update_feed(text, config_.platform_key);
  if (!release) return std::unexpected(std::move(release.error()));
  auto newer = is_newer(release->version, config_.running_version);
  // Failures up to here return before the slot is touched, so an earlier find stays available to
  // `install`.
  if (!newer) return std::unexpected(std::move(newer.error()));
  // The outcome replaces the kept release: a check that finds nothing forgets an earlier find.
  std::lock_guard lock(slot_mutex_);
  slot_.reset();
  if (!*newer) return std::nullopt;
  // Copied, not moved: the version and notes are still read for the result below.
  slot_ = *release;
  return FoundRelease{release->version, release->notes};
}

std::expected<void, std::string> FeedBackend::install(const rt::CancelToken& stop) {
  std::optional<updater::FeedRelease> release;
  {
    std::lock_guard lock(slot_mutex_);
    // Taken out under the lock, so of two concurrent calls only one gets the release. A later
    // failure doesn't put it back; another `check` has to find it again.
    release = std::exchange(slot_, std::nullopt);
  }
  if (!release) return std::unexpected(std::string(kNoUpdateToInstall));
  // Everything that could refuse the release is known before the first byte is fetched.
  auto key = updater::parse_public_key(config_.public_key);
  if (!key) return std::unexpected(key.error());
  auto signature = updater::parse_signature(release->signature);
  if (!signature) return std::unexpected(signature.error());
  auto replacement = updater::ProgramReplacement::begin(config_.program);
  if (!replacement) return std::unexpected(replacement.error());

  updater::FileHasher hasher;
  // No total time limit: the program may be far larger than the feed, so only connecting is
  // bounded. `run_update_check` ends a download that drags on by cancelling `stop`.
  updater::GetOptions options{.accept = "application/octet-stream",
                              .max_bytes = config_.max_program_bytes,
                              .too_large = kProgramTooLarge,
                              .connect_limit = config_.request_limit,
                              .total_limit = std::nullopt,
                              .ca_file = config_.ca_file};
  // Hashing each chunk as it is written avoids reading the file back, and returning the write's
  // result lets a failed write end the download.
  auto fetched = updater::https_get(release->url, options, stop, [&](std::string_view bytes) {
    hasher.update(bytes);
    return replacement->write(bytes);
  });
  if (!fetched) return fetched;
  if (auto verified = updater::verify_signature(*key, *signature, hasher.finish(), release->version); !verified) {
    return verified;
  }
  // The last moment a cancellation counts: from here on the install completes.
  if (stop.cancelled()) return std::unexpected(std::string(updater::kCancelled));
  return replacement->commit();
}

}  // namespace ramifex::app
