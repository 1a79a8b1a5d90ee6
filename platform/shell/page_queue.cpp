#include "platform/shell/page_queue.hpp"

namespace ramifex::shell {

PageQueue::PageQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

void PageQueue::push_reply(std::uint64_t id, nlohmann::json value) {
  push({{"id", id}, {"ok", true}, {"value", std::move(value)}});
}

void PageQueue::push_failure(std::uint64_t id, std::string message) {
  push({{"id", id}, {"ok", false}, {"error", std::move(message)}});
}

void PageQueue::push_event(std::string_view event, nlohmann::json payload) {
  push({{"event", event}, {"payload", std::move(payload)}});
}

std::vector<nlohmann::json> PageQueue::take_all() {
  std::lock_guard lock(mutex_);
  woken_ = false;
  return std::exchange(items_, {});
}

void PageQueue::push(nlohmann::json item) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
    wake = !std::exchange(woken_, true);
  }
  if (wake) wake_();
}

}  // namespace ramifex::shell
