#pragma once
// Reading a child's output line by line without copying each line: one buffer of unread bytes
// with an offset, refilled by single reads after the caller has seen the pipe readable, and a
// cap on a line so that output without line feeds cannot grow memory without bound.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/rt/unique_fd.hpp"

namespace ramifex::rt {

class LineReader {
 public:
  // As much as a pipe holds by default: a burst of output is taken in with one read.
  static constexpr std::size_t kReadBytes = 65536;

  LineReader(UniqueFd pipe, std::size_t max_line_bytes);

  int fd() const { return pipe_.get(); }

  // The next complete line of what has been read, without its line feed; valid until the next
  // call. None when the next line is not complete yet.
  std::optional<std::string_view> next_line();

  // One read of at most kReadBytes. False at the end of the output, on a read error, and once
  // the unfinished line has reached the cap: each of those ends the output.
  bool fill();

 private:
  UniqueFd pipe_;
  std::size_t max_line_bytes_;
  std::string buffer_;
  std::size_t offset_ = 0;   // where the unread bytes start
  std::size_t scanned_ = 0;  // unread bytes already known to hold no line feed
};

}  // namespace ramifex::rt
