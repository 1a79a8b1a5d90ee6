// The icon the desktop shows for the application's windows (title bar, taskbar, window
// switcher), decoded from the PNG files the program carries.
#pragma once

#include <span>
#include <string_view>

typedef struct _GList GList;

namespace ramifex::shell {

// A GdkPixbuf for each of `pngs` that decodes without an error, in their order; a file that
// does not is left out. The caller frees the list with g_list_free_full(list, g_object_unref).
GList* decode_window_icons(std::span<const std::string_view> pngs);

// Every window of the application, the dialogs too, shows `pngs` as its icon; the desktop
// picks the size it needs.
void set_default_window_icons(std::span<const std::string_view> pngs);

}  // namespace ramifex::shell
