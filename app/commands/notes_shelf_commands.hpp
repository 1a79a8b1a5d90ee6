// The notes on blocks and the shelf: adding and deleting comments, confirm and reject marks,
// copying a block to the shelf and taking an entry off it (with its file, once nothing else
// uses that file). Each answers the view taken under the canvas mutex and emits no event.
#pragma once

#include <string>
#include <string_view>

#include "app/commands/command_call.hpp"

namespace ramifex::app::commands {

inline constexpr std::string_view kEmptyComment = "Comment cannot be empty.";

// "No such comment: {}".
std::string no_such_comment_message(std::string_view comment_id);
// "No such shelf item: {}".
std::string no_such_shelf_item_message(std::string_view item_id);

void register_notes_shelf_commands(CommandBodies& bodies);

}  // namespace ramifex::app::commands
