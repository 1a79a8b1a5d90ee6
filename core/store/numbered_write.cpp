/*
 * Builds a temporary path beside the target from the process id and a counter value, hands both
 * paths to write_atomic, and unlinks the temporary if that reports failure.
 */
#include "core/store/numbered_write.hpp"

#include <unistd.h>

#include <string>

#include "core/store/atomic_write.hpp"

namespace ramifex::store {

std::filesystem::path numbered_temporary_path(const std::filesystem::path& target, std::uint64_t n) {
  std::filesystem::path tmp = target;
  // path::operator+= appends text without a separator, so the temporary stays in the target's
  // folder: "a/settings.json" with pid 42 and n 7 gives "a/settings.json.42.7.tmp".
  tmp += "." + std::to_string(::getpid()) + "." + std::to_string(n) + ".tmp";
  return tmp;
}

std::expected<void, model::IoError> write_atomic_numbered(const std::filesystem::path& target,
                                                          std::string_view bytes,
                                                          std::atomic<std::uint64_t>& counter) {
  // The atomic increment gives concurrent callers different numbers. Threads saving the same
  // target must share one counter, since two counters can yield the same name within a process.
  const std::filesystem::path temporary = numbered_temporary_path(target, counter++);
  auto written = write_atomic(target, temporary, bytes);
  // A failure to remove it changes nothing of the outcome.
  if (!written) ::unlink(temporary.c_str());
  return written;
}

}  // namespace ramifex::store
