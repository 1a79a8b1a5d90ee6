/*
 * Wraps payloads that are already JSON text into items and holds them under one mutex until a
 * drain swaps the whole list out. Of three quick pushes only the first calls `wake_`: `woken_`
 * stays set until a take that hands over the list clears it.
 */
#include "platform/shell/page_queue.hpp"

namespace ramifex::shell {

std::string encode_json(const nlohmann::json& value) {
  try {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (...) {
    // Only an allocation failure gets here; the page then receives null rather than nothing.
    return "null";
  }
}

PageQueue::PageQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

void PageQueue::push_reply_text(std::uint64_t id, std::string_view value_text) {
  std::string item = "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"value\":";
  item.reserve(item.size() + value_text.size() + 1);  // a view can weigh megabytes: copied once
  item.append(value_text);
  item += '}';
  push({id, std::move(item)});
}

void PageQueue::push_failure(std::uint64_t id, std::string_view message) {
  push({id, "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":" + encode_json(std::string(message)) + "}"});
}

void PageQueue::push_event_text(std::string_view event, std::string_view payload_text) {
  std::string item = "{\"event\":" + encode_json(std::string(event)) + ",\"payload\":";
  item.reserve(item.size() + payload_text.size() + 1);
  item.append(payload_text);
  item += '}';
  push({std::nullopt, std::move(item)});
}

void PageQueue::push_event(std::string_view event, const nlohmann::json& payload) {
  push_event_text(event, encode_json(payload));
}

std::vector<PageItem> PageQueue::take_all() {
  std::lock_guard lock(mutex_);
  woken_ = false;
  return std::exchange(items_, {});
}

std::vector<PageItem> PageQueue::take_delivery() {
  std::lock_guard lock(mutex_);
  // Returns before `woken_` is cleared, so while a delivery runs further pushes cause at most one
  // wake. `delivered` wakes nobody: its caller must drain again to get what piled up meanwhile.
  if (delivering_) return {};
  woken_ = false;
  // An empty take starts no delivery, so no `delivered` is owed for it.
  delivering_ = !items_.empty();
  return std::exchange(items_, {});
}

void PageQueue::delivered() {
  std::lock_guard lock(mutex_);
  delivering_ = false;
}

void PageQueue::push(PageItem item) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
    wake = !std::exchange(woken_, true);
  }
  // Called with the mutex released, so a `wake_` that took from the queue would not deadlock.
  if (wake) wake_();
}

}  // namespace ramifex::shell
