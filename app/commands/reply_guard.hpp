// One answer for every call: the body answers through the guard, and a guard that goes away
// unanswered (the body returned without answering, threw, or never ran because its thread
// could not start) answers a fixed sentence.
#pragma once

#include <memory>
#include <string_view>

#include "platform/shell/command_router.hpp"

namespace ramifex::app::commands {

inline constexpr std::string_view kCommandUnanswered = "Ramifex couldn't finish that. Try again.";

class ReplyGuard {
 public:
  explicit ReplyGuard(std::shared_ptr<shell::Reply> reply) : reply_(std::move(reply)) {}
  ReplyGuard(ReplyGuard&& other) noexcept : reply_(std::move(other.reply_)), answered_(other.answered_) {}
  ReplyGuard& operator=(ReplyGuard&&) = delete;
  ~ReplyGuard();

  // `value_text` is the answer's JSON text.
  void resolve_text(std::string_view value_text);
  void reject(std::string_view message);
  // The call is never to be answered (the application restarts instead).
  void forgo() { answered_ = true; }
  bool answered() const { return answered_; }

 private:
  std::shared_ptr<shell::Reply> reply_;  // empty once moved from
  bool answered_ = false;
};

}  // namespace ramifex::app::commands
