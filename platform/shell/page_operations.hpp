// The shell's own operations that the page may call besides the named commands: the
// Documents folder, the window's theme, the open dialog, opening a link and keeping a copy of
// the page's unsent drafts. Only those the application context grants run; every other name
// is refused.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "platform/dialogs/open_dialog.hpp"
#include "platform/shell/command_router.hpp"

namespace ramifex::shell {

// The names on the wire; the page's commands never contain a colon.
inline constexpr std::string_view kOpDocumentsDir = "shell:documents_dir";
inline constexpr std::string_view kOpSetTheme = "shell:set_theme";
inline constexpr std::string_view kOpOpenDialog = "shell:open_dialog";
inline constexpr std::string_view kOpOpenUrl = "shell:open_url";
inline constexpr std::string_view kOpMirrorPlace = "shell:mirror_place";

inline constexpr std::string_view kNoDocumentsFolder = "No Documents folder is set up.";

// True for a name in the shell's own namespace, handled here and never by the router.
bool is_page_operation(std::string_view name);

// The options of the open dialog from the page's arguments {directory, title, defaultPath,
// filters: [{name, extensions}], canCreateDirectories}; nothing when they do not decode.
std::optional<dialogs::OpenDialogOptions> decode_open_dialog(const nlohmann::json& args);

// The theme the window should prefer from {theme: "light" | "dark" | null}: true for dark,
// false for light, nothing for the system's choice; an error text for anything else.
std::expected<std::optional<bool>, std::string> decode_theme(const nlohmann::json& args);

// The page's place as it mirrors it, {drafts: {key: text}, commenting: anchor or null}, kept
// in that form; nothing when the arguments have another shape.
std::optional<nlohmann::json> decode_mirrored_place(const nlohmann::json& args);

// What the operations act on besides their arguments. Main thread only.
struct PageOperationScope {
  std::span<const std::string_view> granted;
  GtkWindow* window = nullptr;        // parents the dialog
  nlohmann::json* mirrored_place{};  // where the page's last mirrored place is kept, in memory only
};

// Runs operation `name` if the scope grants it, answering through `reply`; otherwise answers
// `command_not_found_text`.
void run_page_operation(std::string_view name, const nlohmann::json& args, const PageOperationScope& scope,
                        std::shared_ptr<Reply> reply);

}  // namespace ramifex::shell
