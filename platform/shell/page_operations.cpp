/*
 * Checks and runs the operations the page may ask of the shell. `run_page_operation` tests the
 * grant first, then picks a function by name; each decodes its JSON arguments before acting and
 * answers through the reply, with an error text if they do not fit. The decoders touch neither GTK
 * nor the reply, so they work on arguments alone. The open dialog answers later from its callback,
 * the others before returning.
 */
#include "platform/shell/page_operations.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "platform/dirs/dirs.hpp"
#include "platform/opener/opener.hpp"

namespace ramifex::shell {
namespace {

constexpr std::string_view kInvalidArguments = "Invalid arguments for {}";

std::string invalid_arguments(std::string_view name) { return fmt::format(fmt::runtime(kInvalidArguments), name); }

// Missing, null and "not an object" all come back as a null pointer, so callers treat an explicit
// null as an omitted argument. The result points into `args` and lives no longer than it.
const nlohmann::json* member(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() || it->is_null() ? nullptr : &*it;
}

// `ok` is only ever cleared, so several reads can share one flag and be checked once at the end.
// After {directory: "yes"} clears it, a valid title also reads as nothing.
std::optional<std::string> optional_string(const nlohmann::json& args, const char* key, bool& ok) {
  const nlohmann::json* value = member(args, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) ok = false;
  return ok ? std::optional(value->get<std::string>()) : std::nullopt;
}

bool optional_bool(const nlohmann::json& args, const char* key, bool& ok) {
  const nlohmann::json* value = member(args, key);
  if (!value) return false;
  if (!value->is_boolean()) ok = false;
  return ok && value->get<bool>();
}

// An empty list means no filters were given; nothing means they were malformed. One bad entry
// refuses the whole list.
std::optional<std::vector<dialogs::FileFilter>> decode_filters(const nlohmann::json& args) {
  std::vector<dialogs::FileFilter> filters;
  const nlohmann::json* list = member(args, "filters");
  if (!list) return filters;
  if (!list->is_array()) return std::nullopt;
  for (const auto& entry : *list) {
    const nlohmann::json* name = member(entry, "name");
    const nlohmann::json* extensions = member(entry, "extensions");
    if (!name || !name->is_string() || !extensions || !extensions->is_array()) return std::nullopt;
    dialogs::FileFilter filter{name->get<std::string>(), {}};
    for (const auto& extension : *extensions) {
      if (!extension.is_string()) return std::nullopt;
      filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

void open_dialog(const nlohmann::json& args, GtkWindow* window, const std::shared_ptr<Reply>& reply) {
  auto options = decode_open_dialog(args);
  if (!options) return reply->reject(invalid_arguments(kOpOpenDialog));
  // The callback holds its own share of the reply, which keeps it alive until the dialog answers.
  // No path resolves as null, not as an error.
  dialogs::show_open_dialog(window, *options, [reply](std::optional<std::string> path) {
    reply->resolve(path ? nlohmann::json(*path) : nlohmann::json(nullptr));
  });
}

void set_theme(const nlohmann::json& args, const std::shared_ptr<Reply>& reply) {
  auto dark = decode_theme(args);
  if (!dark) return reply->reject(dark.error());
  GtkSettings* settings = gtk_settings_get_default();
  // Without a default display there is nothing to set, and the page still gets a success.
  if (!settings) return reply->resolve(nullptr);
  // `*dark` tells whether a theme was chosen, `**dark` which one. {theme: null} takes the other
  // branch, which drops an earlier override and returns to the system's value.
  if (*dark) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", **dark ? TRUE : FALSE, nullptr);
  } else {
    gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
  }
  reply->resolve(nullptr);
}

void open_url(const nlohmann::json& args, const std::shared_ptr<Reply>& reply) {
  const nlohmann::json* url = member(args, "url");
  if (!url || !url->is_string()) return reply->reject(invalid_arguments(kOpOpenUrl));
  auto opened = opener::open_url(url->get_ref<const std::string&>());
  if (!opened) return reply->reject(opened.error());
  reply->resolve(nullptr);
}

void mirror_place(const nlohmann::json& args, nlohmann::json* kept, const std::shared_ptr<Reply>& reply) {
  auto place = decode_mirrored_place(args);
  // A refused call leaves the place kept earlier untouched.
  if (!place || !kept) return reply->reject(invalid_arguments(kOpMirrorPlace));
  *kept = std::move(*place);
  reply->resolve(nullptr);
}

// {threadId, blockId}, both texts and nothing else.
bool is_anchor(const nlohmann::json& value) {
  // Two members that are both found leave no room for a third key. An array of two texts also has
  // size 2, but `member` finds nothing in it.
  const nlohmann::json* thread = member(value, "threadId");
  const nlohmann::json* block = member(value, "blockId");
  return value.size() == 2 && thread && thread->is_string() && block && block->is_string();
}

}  // namespace

// Goes by prefix alone, so an unknown "shell:" name also counts and is refused in
// `run_page_operation`.
bool is_page_operation(std::string_view name) { return name.starts_with("shell:"); }

std::optional<dialogs::OpenDialogOptions> decode_open_dialog(const nlohmann::json& args) {
  // Null arguments mean all defaults. An array or a text must be caught here, since `member` would
  // read it as having no options at all.
  bool ok = args.is_object() || args.is_null();
  dialogs::OpenDialogOptions options;
  options.directory = optional_bool(args, "directory", ok);
  options.title = optional_string(args, "title", ok).value_or("");
  options.start_folder = optional_string(args, "defaultPath", ok);
  options.can_create_folders = optional_bool(args, "canCreateDirectories", ok);
  auto filters = decode_filters(args);
  if (!ok || !filters) return std::nullopt;
  options.filters = std::move(*filters);
  return options;
}

std::expected<std::optional<bool>, std::string> decode_theme(const nlohmann::json& args) {
  const nlohmann::json* theme = member(args, "theme");
  // An omitted theme counts as null, the system's choice. A value of another type, such as 5,
  // equals neither text and ends as the error.
  if (!theme) return std::optional<bool>();
  if (*theme == "dark") return std::optional<bool>(true);
  if (*theme == "light") return std::optional<bool>(false);
  return std::unexpected(invalid_arguments(kOpSetTheme));
}

// Drafts are required but may be empty. The result is built afresh, so unknown keys fall away:
// {drafts: {a: "x"}, other: 1} gives {drafts: {a: "x"}, commenting: null}.
std::optional<nlohmann::json> decode_mirrored_place(const nlohmann::json& args) {
  const nlohmann::json* drafts = member(args, "drafts");
  if (!drafts || !drafts->is_object()) return std::nullopt;
  for (const auto& text : *drafts) {
    if (!text.is_string()) return std::nullopt;
  }
  const nlohmann::json* commenting = member(args, "commenting");
  if (commenting && !is_anchor(*commenting)) return std::nullopt;
  return nlohmann::json{{"drafts", *drafts}, {"commenting", commenting ? *commenting : nlohmann::json(nullptr)}};
}

void run_page_operation(std::string_view name, const nlohmann::json& args, const PageOperationScope& scope,
                        std::shared_ptr<Reply> reply) {
  const auto& granted = scope.granted;
  // Tested before any name is matched, so an operation that is not granted gets the same answer as
  // one that does not exist.
  if (std::find(granted.begin(), granted.end(), name) == granted.end()) {
    return reply->reject(command_not_found_text(name));
  }
  if (name == kOpDocumentsDir) {
    auto folder = dirs::documents_dir();
    return folder ? reply->resolve(folder->string()) : reply->reject(std::string(kNoDocumentsFolder));
  }
  if (name == kOpSetTheme) return set_theme(args, reply);
  if (name == kOpOpenDialog) return open_dialog(args, scope.window, reply);
  if (name == kOpOpenUrl) return open_url(args, reply);
  if (name == kOpMirrorPlace) return mirror_place(args, scope.mirrored_place, reply);
  // Reached by a granted name that has no branch above; without this the page's call would go
  // unanswered here.
  reply->reject(command_not_found_text(name));
}

}  // namespace ramifex::shell
