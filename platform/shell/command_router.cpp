/*
 * Turns a command's outcome into an entry on the page queue under the call's id, letting through
 * just the first answer of each reply.
 */
#include "platform/shell/command_router.hpp"

#include <fmt/core.h>

namespace ramifex::shell {

Reply::Reply(std::shared_ptr<PageQueue> queue, std::uint64_t id) : queue_(std::move(queue)), id_(id) {}

void Reply::resolve(const nlohmann::json& value) {
  if (first_answer()) queue_->push_reply_text(id_, encode_json(value));
}

void Reply::resolve_text(std::string_view value_text) {
  if (first_answer()) queue_->push_reply_text(id_, value_text);
}

void Reply::reject(std::string_view message) {
  if (first_answer()) queue_->push_failure(id_, message);
}

// The exchange returns the previous value, so when several threads answer at once exactly one sees
// false and pushes.
bool Reply::first_answer() { return !answered_.exchange(true); }

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

}  // namespace ramifex::shell
