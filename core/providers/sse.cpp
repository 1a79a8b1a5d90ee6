/*
 * Cuts a byte stream into lines and folds the lines into events. sse_take_lines buffers each chunk
 * and passes finished lines to take_line, which hands fields to take_field and lets a blank line
 * trigger dispatch. The decoder carries partial lines and half-built events between calls, so a
 * stream's chunks must reach the same decoder in arrival order.
 */
#include "core/providers/sse.hpp"

#include <cstring>

#include "core/text/utf8.hpp"

namespace ramifex::providers {
namespace {

void dispatch(SseDecoder& d, std::vector<SseEvent>& out) {
  // Cleared before the data check, so a name that came without data cannot leak into the next
  // event.
  std::optional<std::string> name = std::move(d.event);
  d.event.reset();
  if (!d.has_data) return;
  d.has_data = false;
  std::string data = std::move(d.data);
  d.data.clear();
  if (data == "[DONE]") return;
  out.push_back(SseEvent{std::move(data), std::move(name)});
}

void take_field(SseDecoder& d, std::string_view line) {
  std::string_view field = line;
  std::string_view value;
  if (auto colon = line.find(':'); colon != std::string_view::npos) {
    field = line.substr(0, colon);
    value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  }
  if (field == "data") {
    // has_data, not an empty string, tells the first line apart: an empty data line followed by
    // "x" gives "\nx".
    if (d.has_data) d.data.push_back('\n');
    d.data.append(value);
    d.has_data = true;
    if (d.data.size() > d.max_event_bytes) d.overflowed = true;
  } else if (field == "event") {
    d.event = std::string(value);
  }
}

void take_line(SseDecoder& d, std::string_view raw, std::vector<SseEvent>& out) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  if (raw.empty()) {
    dispatch(d, out);
    return;
  }
  if (raw.front() == ':') return;
  // Decoding works on whole lines, so a character split between two chunks is already joined here.
  if (text::is_valid_utf8(raw)) {
    take_field(d, raw);
  } else {
    take_field(d, text::decode_utf8_lossy(raw));
  }
}

}  // namespace

std::vector<SseEvent> sse_take_lines(SseDecoder& d, std::string_view chunk) {
  std::vector<SseEvent> out;
  if (d.overflowed) return out;
  std::size_t pos = d.buffer_start;
  std::size_t search = d.buffer.size();  // the unfinished line before it holds no line feed
  d.buffer.append(chunk);
  const char* base = d.buffer.data();
  std::size_t end = d.buffer.size();
  while (!d.overflowed) {
    const void* lf = std::memchr(base + search, '\n', end - search);
    if (lf == nullptr) break;
    std::size_t line_end = static_cast<std::size_t>(static_cast<const char*>(lf) - base);
    take_line(d, std::string_view(base + pos, line_end - pos), out);
    pos = search = line_end + 1;
  }
  // Events completed before the limit was passed still go out.
  if (d.overflowed) return out;
  if (end - pos > d.max_event_bytes) {
    d.overflowed = true;
    return out;
  }
  // Keep the unfinished line; move it to the front only when that is cheap relative to
  // what was consumed, so long lines arriving in small chunks are not copied repeatedly.
  if (pos == end) {
    d.buffer.clear();
    d.buffer_start = 0;
  } else if (pos >= end - pos) {
    // With 10 bytes consumed and 5 left the tail is moved; with 3 consumed and 97 left it stays
    // put and only buffer_start advances.
    d.buffer.erase(0, pos);
    d.buffer_start = 0;
  } else {
    d.buffer_start = pos;
  }
  return out;
}

}  // namespace ramifex::providers
