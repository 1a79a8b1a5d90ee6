#include "platform/shell/command_router.hpp"

#include <fmt/core.h>

namespace ramifex::shell {

Reply::Reply(std::shared_ptr<PageQueue> queue, std::uint64_t id) : queue_(std::move(queue)), id_(id) {}

void Reply::resolve(nlohmann::json value) {
  if (first_answer()) queue_->push_reply(id_, std::move(value));
}

void Reply::reject(std::string message) {
  if (first_answer()) queue_->push_failure(id_, std::move(message));
}

bool Reply::first_answer() { return !answered_.exchange(true); }

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

}  // namespace ramifex::shell
