/*
 * Holds the fixed list of commands and finds one by its exact name. Each command refers to one of
 * the argument lists above the table, and commands with the same arguments share a list. The lists
 * and the table are compile-time constants with static storage, so the spans and pointers handed
 * out stay valid for the whole run. A lookup first compares the length with the shortest and
 * longest names and then scans the table in order.
 */
#include "app/commands/command_table.hpp"

#include <array>

namespace ramifex::app::commands {

namespace {
// The argument types by their bare names, here only: elsewhere in the commands some of those
// names are the records the arguments hold.
namespace table {

using enum ArgType;

// The element type and size are written out because they can't be deduced from an empty list.
constexpr std::array<ArgSpec, 0> kNone{};
// Shared by canvas_create, canvas_open and canvas_folder_set, so a change here alters the
// arguments of all three.
constexpr std::array kPath{ArgSpec{"path", Text}};
constexpr std::array kName{ArgSpec{"name", Text}};
constexpr std::array kOptionalFrame{ArgSpec{"frame", OptionalFrame}};
constexpr std::array kBranch{ArgSpec{"anchor", Anchor}, ArgSpec{"model", Text}, ArgSpec{"frame", OptionalFrame}};
constexpr std::array kCompare{ArgSpec{"anchor", Anchor}, ArgSpec{"models", TextList}, ArgSpec{"prompt", Text},
                              ArgSpec{"frames", FrameList}};
constexpr std::array kThreadRename{ArgSpec{"threadId", Text}, ArgSpec{"name", Text}, ArgSpec{"description", Text}};
constexpr std::array kThreadModel{ArgSpec{"threadId", Text}, ArgSpec{"model", Text}};
constexpr std::array kThreadCollapsed{ArgSpec{"threadId", Text}, ArgSpec{"collapsed", Boolean}};
constexpr std::array kThreadFrames{ArgSpec{"frames", ThreadFrameList}};
constexpr std::array kAnchorText{ArgSpec{"anchor", Anchor}, ArgSpec{"text", Text}};
constexpr std::array kComment{ArgSpec{"threadId", Text}, ArgSpec{"commentId", Text}};
constexpr std::array kMark{ArgSpec{"anchor", Anchor}, ArgSpec{"kind", MarkState}};
constexpr std::array kAnchor{ArgSpec{"anchor", Anchor}};
// Shared by shelf_remove and the three attachment commands that take an id.
constexpr std::array kId{ArgSpec{"id", Text}};
constexpr std::array kMerge{ArgSpec{"source", Anchor}, ArgSpec{"targetThreadId", Text}};
constexpr std::array kThreadText{ArgSpec{"threadId", Text}, ArgSpec{"text", Text}};
constexpr std::array kThread{ArgSpec{"threadId", Text}};
// The body reads "paths" as a list of strings and "target" as an engine::DropTarget.
constexpr std::array kImport{ArgSpec{"paths", TextList}, ArgSpec{"target", DropTarget}};
constexpr std::array kArtifact{ArgSpec{"itemId", Text}, ArgSpec{"target", DropTarget}};
// Key and type must agree with what the body asks for: attachment_unstage reads "threadId" as a
// string and "index" as an unsigned 64-bit integer.
constexpr std::array kUnstage{ArgSpec{"threadId", Text}, ArgSpec{"index", Index}};
constexpr std::array kProviderKey{ArgSpec{"provider", Text}, ArgSpec{"key", Text}};
// Shared by api_key_delete, provider_sign_in and provider_sign_in_cancel.
constexpr std::array kProvider{ArgSpec{"provider", Text}};
constexpr std::array kTitleModel{ArgSpec{"titleModel", OptionalText}};
constexpr std::array kTheme{ArgSpec{"theme", Theme}};
constexpr std::array kViewport{ArgSpec{"viewport", Viewport}};
constexpr std::array kOpen{ArgSpec{"open", Boolean}};
constexpr std::array kRestart{ArgSpec{"drafts", TextMap}, ArgSpec{"commenting", OptionalAnchor}};

// A new command needs a row here, and a body registered under the same name to do its work. Its
// name must also fit the two length bounds below, or find_command returns nullptr for it although
// the row exists. The last row uses the constant from the header, so that its spelling is kept in
// one place.
constexpr std::array kCommands{
    CommandSpec{"canvas_create", kPath},
    CommandSpec{"canvas_create_untitled", kNone},
    CommandSpec{"canvas_open", kPath},
    CommandSpec{"canvas_folder_set", kPath},
    CommandSpec{"canvas_rename", kName},
    CommandSpec{"thread_add_root", kOptionalFrame},
    CommandSpec{"thread_branch", kBranch},
    CommandSpec{"thread_compare", kCompare},
    CommandSpec{"thread_rename", kThreadRename},
    CommandSpec{"thread_set_model", kThreadModel},
    CommandSpec{"thread_set_collapsed", kThreadCollapsed},
    CommandSpec{"thread_set_frames", kThreadFrames},
    CommandSpec{"comment_add", kAnchorText},
    CommandSpec{"comment_delete", kComment},
    CommandSpec{"mark_toggle", kMark},
    CommandSpec{"shelf_extract", kAnchor},
    CommandSpec{"shelf_remove", kId},
    CommandSpec{"merge", kMerge},
    CommandSpec{"message_send", kThreadText},
    CommandSpec{"turn_retry", kThread},
    CommandSpec{"turn_cancel", kThread},
    CommandSpec{"attachments_import", kImport},
    CommandSpec{"artifact_use", kArtifact},
    CommandSpec{"attachment_unstage", kUnstage},
    CommandSpec{"attachment_text", kId},
    CommandSpec{"attachment_open", kId},
    CommandSpec{"attachment_reveal", kId},
    CommandSpec{"providers_status", kNone},
    CommandSpec{"providers_refresh", kNone},
    CommandSpec{"providers_checked", kNone},
    CommandSpec{"api_key_set", kProviderKey},
    CommandSpec{"api_key_delete", kProvider},
    CommandSpec{"provider_sign_in", kProvider},
    CommandSpec{"provider_sign_in_cancel", kProvider},
    CommandSpec{"settings_get", kNone},
    CommandSpec{"title_model_set", kTitleModel},
    CommandSpec{"theme_set", kTheme},
    CommandSpec{"view_prefs_get", kNone},
    CommandSpec{"viewport_set", kViewport},
    CommandSpec{"map_open_set", kOpen},
    CommandSpec{"update_status", kNone},
    CommandSpec{"update_check", kNone},
    CommandSpec{"update_restart", kRestart},
    CommandSpec{"resume_take", kNone},
    CommandSpec{kOpenRequestTake, kNone},
};

// "merge" and "provider_sign_in_cancel": no other length can name a command.
constexpr std::size_t kShortestName = 5;
// "provider_sign_in_cancel" has 23 characters. Raise this together with any longer name added to
// the table.
constexpr std::size_t kLongestName = 23;

}  // namespace table

using table::kCommands;
using table::kLongestName;
using table::kShortestName;

}  // namespace

std::span<const CommandSpec> all_commands() { return kCommands; }

const CommandSpec* find_command(std::string_view name) {
  // A cheap way out before the scan: "open" has 4 characters and is refused here, while "Merge"
  // has 5, passes, and then matches no row because case counts.
  if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
  for (const CommandSpec& command : kCommands) {
    // The pointer leads into the static table; the caller doesn't own it.
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace ramifex::app::commands
