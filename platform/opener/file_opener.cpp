/*
 * Hands a stored file to the desktop's programs and reports failure as text instead of throwing.
 * Opening goes straight to the default application of the given media type. Revealing first asks
 * the file manager over the session bus, and on any error there opens the parent folder by the
 * same route as a file. GLib objects and strings sit in owning pointers, so each early return
 * releases what was acquired before it.
 */
#include "platform/opener/file_opener.hpp"

#include <memory>

#include <fmt/core.h>
#include <gio/gio.h>

namespace ramifex::opener {

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GText = std::unique_ptr<gchar, GFree>;

// Copies the message before freeing the error, then leaves the caller's pointer null. A call that
// failed without setting an error still yields a text.
std::string take_error(GError*& error) {
  std::string message = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return message;
}

// The file is made from the path's bytes, so a folder name that is not UTF-8 still names it.
std::expected<void, std::string> launch_default(const std::filesystem::path& path, std::string_view media_type) {
  // The view need not end in a null byte, so a temporary string supplies one for the C call.
  GText content_type(g_content_type_from_mime_type(std::string(media_type).c_str()));
  if (!content_type) return std::unexpected(fmt::format("unknown media type {}", media_type));
  GObjectPtr<GAppInfo> app(g_app_info_get_default_for_type(content_type.get(), FALSE));
  if (!app) return std::unexpected(fmt::format("no application opens {}", media_type));
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  // A one-element list on the stack: the launch only borrows it, and `file` keeps the reference,
  // so the list must not be freed.
  GList files{file.get(), nullptr, nullptr};
  GError* error = nullptr;
  if (!g_app_info_launch(app.get(), &files, nullptr, &error)) return std::unexpected(take_error(error));
  return {};
}

std::expected<void, std::string> show_items(const std::filesystem::path& path) {
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) return std::unexpected(take_error(error));
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GText uri(g_file_get_uri(file.get()));
  const gchar* uris[] = {uri.get(), nullptr};
  const std::string name(kFileManagerName);
  const std::string object(kFileManagerPath);
  // The call takes over the floating parameters variant. "^as" reads `uris` up to its null entry,
  // so that terminator is required.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), name.c_str(), object.c_str(), name.c_str(), "ShowItems", g_variant_new("(^ass)", uris, ""),
      nullptr, G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(kShowItemsTimeout.count()), nullptr, &error);
  // Only the arrival of a reply counts as success; its content is not read.
  if (reply == nullptr) return std::unexpected(take_error(error));
  g_variant_unref(reply);
  return {};
}

}  // namespace

std::expected<void, std::string> DesktopFileOpener::open_file(const std::filesystem::path& path,
                                                              std::string_view media_type) {
  return launch_default(path, media_type);
}

std::expected<void, std::string> DesktopFileOpener::reveal_file(const std::filesystem::path& path) {
  auto shown = show_items(path);
  if (shown) return shown;
  auto opened = launch_default(path.parent_path(), kFolderMediaType);
  // Both reasons are kept, the file manager's first, since either may explain why nothing
  // appeared.
  if (!opened) return std::unexpected(fmt::format("{}; {}", shown.error(), opened.error()));
  return opened;
}

}  // namespace ramifex::opener
