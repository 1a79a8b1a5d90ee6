// The seam between the page bridge and the application's named commands. The bridge hands
// every invocation that is not one of its own operations to the router; a command answers
// later, from any thread, through its reply.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/shell/page_queue.hpp"

namespace ramifex::shell {

// The way back to the page's pending call. Only the first answer counts.
class Reply {
 public:
  Reply(std::shared_ptr<PageQueue> queue, std::uint64_t id);

  void resolve(const nlohmann::json& value);
  // As resolve, with the value already encoded as JSON text (a large view is encoded once,
  // off the main thread).
  void resolve_text(std::string_view value_text);
  void reject(std::string_view message);

 private:
  bool first_answer();

  std::shared_ptr<PageQueue> queue_;
  std::uint64_t id_;
  std::atomic<bool> answered_{false};
};

struct Invocation {
  std::string name;
  nlohmann::json args;  // an object keyed by argument name, as the page sent it
  std::string window_label;
  std::shared_ptr<Reply> reply;
};

class CommandRouter {
 public:
  virtual ~CommandRouter() = default;

  // Called on the main thread; never waits for the command. True when the name is a command
  // (its answer follows through the reply); false when it is not, and the bridge answers
  // `command_not_found_text`.
  virtual bool dispatch(Invocation invocation) = 0;
};

// "Command {} not found", the answer to a name that no one handles.
std::string command_not_found_text(std::string_view name);

}  // namespace ramifex::shell
