#include "platform/shell/window_icons.hpp"

#include <cstdio>

#include <gtk/gtk.h>

namespace ramifex::shell {
namespace {

// The picture of one PNG file, a new reference; null when decoding it meets an error.
GdkPixbuf* decode_png(std::string_view png, GError** error) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", error);
  if (!loader) return nullptr;
  const bool written =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), error);
  // A loader is closed in any case; one that failed part way may still hold a partly drawn
  // picture, which is not taken.
  const bool closed = gdk_pixbuf_loader_close(loader, written ? error : nullptr);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

GList* decode_window_icons(std::span<const std::string_view> pngs) {
  GList* icons = nullptr;
  for (std::string_view png : pngs) {
    GError* error = nullptr;
    if (GdkPixbuf* pixbuf = decode_png(png, &error)) {
      icons = g_list_append(icons, pixbuf);
    } else {
      std::fprintf(stderr, "ramifex: a window icon does not decode: %s\n", error ? error->message : "no picture");
    }
    g_clear_error(&error);
  }
  return icons;
}

void set_default_window_icons(std::span<const std::string_view> pngs) {
  GList* icons = decode_window_icons(pngs);
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

}  // namespace ramifex::shell
