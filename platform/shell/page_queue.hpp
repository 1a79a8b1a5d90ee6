// The one ordered queue from the native side to the page: command replies and events in the
// order they were made, so an event emitted before a reply reaches the page first. Any thread
// pushes; the main thread drains.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ramifex::shell {

class PageQueue {
 public:
  // `wake` is called, from the pushing thread, when the queue turns non-empty; it must only
  // post the drain to the main thread.
  explicit PageQueue(std::function<void()> wake);

  void push_reply(std::uint64_t id, nlohmann::json value);
  void push_failure(std::uint64_t id, std::string message);
  void push_event(std::string_view event, nlohmann::json payload);

  // Everything queued, oldest first; the next push wakes again.
  std::vector<nlohmann::json> take_all();

 private:
  void push(nlohmann::json item);

  std::function<void()> wake_;
  std::mutex mutex_;
  std::vector<nlohmann::json> items_;
  bool woken_ = false;
};

}  // namespace ramifex::shell
