/*
 * Passes the body's answer on to the shell's reply and remembers that it did, so that the
 * destructor speaks only for a call left open.
 */
#include "app/commands/reply_guard.hpp"

namespace ramifex::app::commands {

ReplyGuard::~ReplyGuard() {
  // A moved-from guard has no reply left and stays silent.
  if (reply_ && !answered_) reply_->reject(kCommandUnanswered);
}

void ReplyGuard::resolve_text(std::string_view value_text) {
  answered_ = true;
  reply_->resolve_text(value_text);
}

void ReplyGuard::reject(std::string_view message) {
  answered_ = true;
  reply_->reject(message);
}

}  // namespace ramifex::app::commands
