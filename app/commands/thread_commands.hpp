// The thread commands: a new conversation, a branch from a block, a comparison of several
// models from one block; renaming a thread, choosing its model before the first reply,
// folding and placing windows; and merging a block's conversation into another thread.
// Only the comparison emits events; every command answers the new view.
#pragma once

#include <string>
#include <string_view>

#include "app/commands/command_call.hpp"

namespace ramifex::app::commands {

inline constexpr std::string_view kFirstThreadName = "Main";
inline constexpr std::string_view kLaterRootThreadName = "Untitled";
inline constexpr std::string_view kWriteFirstPrompt = "Write the first prompt.";
inline constexpr std::string_view kOnePositionPerModel = "One position per model.";
inline constexpr std::string_view kPickAModel = "Pick at least one model.";
inline constexpr std::string_view kModelPickedTwice = "Each model can be picked once.";
inline constexpr std::string_view kEmptyThreadName = "Thread name cannot be empty.";
inline constexpr std::string_view kModelWhileReplying = "Wait for the reply to finish before changing the model.";
inline constexpr std::string_view kModelAfterReply = "The model can't be changed after the first reply.";
inline constexpr std::string_view kMergeWhileReplying = "Wait for the reply to finish before merging into this thread.";
inline constexpr std::string_view kMergeIntoItself = "Cannot merge a thread into itself.";

// "Unknown model: {}".
std::string unknown_model_message(std::string_view model_ref);

// "{branch title} · {model id}", the model id being what follows the reference's first colon.
std::string compare_thread_name(std::string_view branch_title, std::string_view model_ref);

void register_thread_commands(CommandBodies& bodies);

}  // namespace ramifex::app::commands
