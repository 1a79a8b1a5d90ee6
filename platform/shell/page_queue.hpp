// The one ordered queue from the native side to the page: command replies and events in the
// order they were made, so an event emitted before a reply reaches the page first. Any thread
// pushes; the main thread drains.
//
// Items are kept as encoded JSON text: a payload is encoded once, where it is made, and the
// drain hands the texts to the page unparsed, so a large canvas view costs the main thread no
// second encoding and the page parses it once.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ramifex::shell {

// Compact JSON text of `value`; bytes that are not UTF-8 become U+FFFD, nothing throws.
std::string encode_json(const nlohmann::json& value);

// One item for the page: {"event", "payload"} or {"id", "ok", "value" | "error"} as JSON text,
// with the id of the call a reply answers beside it, so the transport routes a reply without
// parsing its text.
struct PageItem {
  std::optional<std::uint64_t> reply_to;  // none for an event
  std::string text;

  bool operator==(const PageItem&) const = default;
};

class PageQueue {
 public:
  // `wake` is called, from the pushing thread, when the queue turns non-empty; it must only
  // post the drain to the main thread.
  explicit PageQueue(std::function<void()> wake);

  // `value_text` and `payload_text` must be JSON texts (as `encode_json` makes them).
  void push_reply_text(std::uint64_t id, std::string_view value_text);
  void push_failure(std::uint64_t id, std::string_view message);
  void push_event_text(std::string_view event, std::string_view payload_text);
  void push_event(std::string_view event, const nlohmann::json& payload);

  // Everything queued, oldest first; the next push wakes again.
  std::vector<PageItem> take_all();

  // The page's drain: everything queued, as `take_all`, but nothing while the delivery taken
  // before is still running in the page (until `delivered`). A page busy rendering takes one delivery per frame, so a reply streamed faster than it renders
  // reaches it as a few large deliveries rather than one small one per piece, each costing a
  // frame (and the frames of a long reply grow with its text).
  std::vector<PageItem> take_delivery();
  // The page has run the last delivery (or a new document replaced the page that had it).
  void delivered();

 private:
  void push(PageItem item);

  std::function<void()> wake_;
  std::mutex mutex_;
  std::vector<PageItem> items_;
  bool woken_ = false;
  bool delivering_ = false;
};

}  // namespace ramifex::shell
