// The commands on attachments already in the open canvas: taking a staged one off a thread's
// composer, giving the page an attachment's extracted text, and opening its file with the
// default application or showing it in the file manager.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "app/app_state.hpp"
#include "app/commands/command_call.hpp"
#include "core/model/attachment.hpp"

namespace ramifex::app::commands {

inline constexpr std::string_view kNothingStagedThere = "Nothing staged at that position.";
inline constexpr std::string_view kFileCannotOpen = "This file can't be opened.";

struct FoundAttachment {
  std::filesystem::path canvas_folder;
  model::AttachmentMeta meta;
};

// A copy of the first index record with exactly that id, taken under the canvas mutex.
std::optional<FoundAttachment> find_attachment(const AppState& state, std::string_view id);

void register_attachment_commands(CommandBodies& bodies);

}  // namespace ramifex::app::commands
