// The commands that bring material into the open canvas when the user drops it: files from
// the desktop, read and filed in the background in drop order, and items already on the
// shelf, applied at once. Both answer {view, threadId, notices}.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/command_call.hpp"
#include "app/commands/open_view.hpp"

namespace ramifex::app::commands {

inline constexpr std::string_view kCanvasClosing = "This canvas is closing.";
inline constexpr std::string_view kItemUnusable = "This item can't be used.";
inline constexpr std::string_view kDocumentsThreadName = "Documents";

// "Images can be sent to models in a coming update. “{}” is in Artifacts."
std::string image_kept_notice(std::string_view name);
// "No such file: {}"
std::string no_such_file_message(std::string_view attachment_id);

// The answer's text around its view: {"view": …, "threadId": …, "notices": […]}.
ViewAnswer import_result_around(const std::optional<std::string>& thread_id, const std::vector<std::string>& notices);

void register_import_commands(CommandBodies& bodies);

}  // namespace ramifex::app::commands
