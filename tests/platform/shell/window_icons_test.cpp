#include "platform/shell/window_icons.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace ramifex::shell {
namespace {

std::string png_of_size(int size) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
  gdk_pixbuf_fill(pixbuf, 0xd9a04eff);
  gchar* buffer = nullptr;
  gsize length = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", nullptr, nullptr));
  std::string png(buffer, length);
  g_free(buffer);
  g_object_unref(pixbuf);
  return png;
}

std::vector<std::pair<int, int>> sizes_of(GList* icons) {
  std::vector<std::pair<int, int>> sizes;
  for (GList* item = icons; item; item = item->next) {
    auto* pixbuf = static_cast<GdkPixbuf*>(item->data);
    sizes.emplace_back(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
  }
  return sizes;
}

// The file with the checksum of its pixel data changed: the decoder has drawn the picture by
// the time it finds the fault.
std::string damaged(std::string png) {
  const auto end = png.find("IEND");
  EXPECT_NE(end, std::string::npos);
  png[end - 5] ^= 0x5a;  // the last byte of the IDAT chunk's checksum, before IEND's length
  return png;
}

TEST(WindowIcons, OnlyFilesThatDecodeWithoutAnErrorBecomeIconsInTheirOrder) {
  const std::string large = png_of_size(128);
  const std::string small = png_of_size(32);
  const std::string broken = damaged(large);
  const std::string_view pngs[] = {large, broken, "not a picture", "", small};
  GList* icons = decode_window_icons(pngs);
  EXPECT_EQ(sizes_of(icons), (std::vector<std::pair<int, int>>{{128, 128}, {32, 32}}));
  g_list_free_full(icons, g_object_unref);
}

}  // namespace
}  // namespace ramifex::shell
