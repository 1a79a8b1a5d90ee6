/*
 * Moves bytes through an owned descriptor and makes pipes. Interrupted calls are retried here, so
 * callers see only real errors. read_to_end is built on read_some and ends at its first zero or
 * error.
 */
#include "core/rt/unique_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace ramifex::rt {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::expected<std::size_t, model::IoError> UniqueFd::read_some(std::span<char> buffer) const {
  while (true) {
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return std::unexpected(model::IoError::from_errno(errno));
  }
}

std::expected<void, model::IoError> UniqueFd::write_all(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(model::IoError::from_errno(errno));
    }
    // A pipe may take only part: of 10 bytes with 4 taken, the next round writes the last 6.
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

std::string UniqueFd::read_to_end() const {
  std::string bytes;
  std::array<char, 65536> buffer;
  while (true) {
    auto count = read_some(buffer);
    if (!count || *count == 0) return bytes;
    bytes.append(buffer.data(), *count);
  }
}

std::expected<Pipe, model::IoError> make_pipe() {
  int ends[2];
  // The flag is set as the pipe is made, so a fork and exec on another thread can't slip in before
  // it.
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(model::IoError::from_errno(errno));
  return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

}  // namespace ramifex::rt
