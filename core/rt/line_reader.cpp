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
  std::expected<std::size_t, model::IoError> count = 0;
  // The read goes straight into the buffer's spare room, which is never filled beforehand.
  // (The room offered may be larger than asked for, so only what was asked for is used.)
  buffer_.resize_and_overwrite(kept + kReadBytes, [&](char* data, std::size_t) {
    count = pipe_.read_some(std::span(data + kept, kReadBytes));
    return kept + (count ? *count : 0);
  });
  return count && *count > 0;
}

}  // namespace ramifex::rt
