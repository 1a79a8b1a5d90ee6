#pragma once
// An owned file descriptor (closed when dropped) and the plain reads and writes on pipes.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/model/io_error.hpp"

namespace ramifex::rt {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes the descriptor held now and holds `fd` instead.
  void reset(int fd = -1);
  int release() { return std::exchange(fd_, -1); }

  // One read (retried when interrupted): the count read, 0 at the end.
  std::expected<std::size_t, model::IoError> read_some(std::span<char> buffer) const;
  // Writes all of `bytes` (retried when interrupted or partial).
  std::expected<void, model::IoError> write_all(std::string_view bytes) const;
  // Everything up to the end; a read error ends it with what was read so far.
  std::string read_to_end() const;

 private:
  int fd_ = -1;
};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// A pipe whose both ends are closed on exec, so no other child inherits them.
std::expected<Pipe, model::IoError> make_pipe();

}  // namespace ramifex::rt
