#pragma once
// Server-sent-event decoding for the streamed replies: bytes in, dispatched events out.
// Lines end at LF only (one trailing CR is dropped); the event name is forgotten at every
// blank line; a "[DONE]" event is swallowed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ramifex::providers {

struct SseEvent {
  std::string data;                  // the event's data lines joined with "\n"
  std::optional<std::string> event;  // the last "event" field since the previous blank line
  bool operator==(const SseEvent&) const = default;
};

// One line, or one event's data, longer than this ends the stream as broken: a misbehaving
// endpoint must not grow memory without bound.
inline constexpr std::size_t kMaxSseEventBytes = std::size_t{16} << 20;

// The state of one event stream; made empty for each reply.
struct SseDecoder {
  std::size_t max_event_bytes = kMaxSseEventBytes;
  std::string buffer;             // received bytes from buffer_start on, without a line feed yet
  std::size_t buffer_start = 0;
  std::string data;               // the data lines seen since the last dispatch, joined
  bool has_data = false;
  std::optional<std::string> event;
  bool overflowed = false;        // a line or an event passed max_event_bytes
};

// Appends a received chunk and returns the events it completed, in order. Bytes after the
// last line feed wait for the next chunk. Once the bound is passed the decoder sets
// `overflowed` and returns nothing more.
std::vector<SseEvent> sse_take_lines(SseDecoder& decoder, std::string_view chunk);

}  // namespace ramifex::providers
