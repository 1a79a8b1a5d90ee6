#include "core/rt/line_reader.hpp"

#include <span>

namespace ramifex::rt {

LineReader::LineReader(UniqueFd pipe, std::size_t max_line_bytes)
    : pipe_(std::move(pipe)), max_line_bytes_(max_line_bytes) {}

std::optional<std::string_view> LineReader::next_line() {
  const std::size_t end = buffer_.find('\n', offset_ + scanned_);
  if (end == std::string::npos) {
    scanned_ = buffer_.size() - offset_;
    return std::nullopt;
  }
  std::string_view line(buffer_.data() + offset_, end - offset_);
  offset_ = end + 1;
  scanned_ = 0;
  return line;
}

bool LineReader::fill() {
  // The consumed lines go once per read, not once per line.
  if (offset_ > 0) {
    buffer_.erase(0, offset_);
    offset_ = 0;
  }
  if (buffer_.size() >= max_line_bytes_) return false;
  const std::size_t kept = buffer_.size();
  buffer_.resize(kept + kReadBytes);
  auto count = pipe_.read_some(std::span(buffer_.data() + kept, kReadBytes));
  buffer_.resize(kept + (count ? *count : 0));
  return count && *count > 0;
}

}  // namespace ramifex::rt
