#pragma once
// The end of every reply: stores a non-blank reply with its usage, gives the thread's busy
// mark back, applies a rename that waited for the reply, tells the page how the reply ended
// and starts the automatic title of a new conversation.
#include <optional>
#include <string>
#include <string_view>

#include "core/engine/turn_context.hpp"
#include "core/model/token_usage.hpp"

namespace ramifex::engine {

inline constexpr std::string_view kEmptyReply = "The model sent an empty reply.";
inline constexpr std::string_view kAssistantReplyEmpty = "Assistant reply is empty.";

// "Could not save the reply: {}", "Could not save the usage: {}".
std::string reply_not_saved_message(std::string_view error);
std::string usage_not_saved_message(std::string_view error);
// The line on standard error for a reply that ended after its canvas closed.
std::string reply_after_close_line(std::string_view thread_id);

// The thread's totals after a counted reply: token counts add up (saturating), the cost is the
// sum when both are known, else whichever is.
model::TokenUsage add_usage(const std::optional<model::TokenUsage>& total, const model::TokenUsage& reply);

void finish_turn(TurnContext context, std::string reply, TurnOutcome outcome);

}  // namespace ramifex::engine
