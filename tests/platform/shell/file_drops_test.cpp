#include "platform/shell/file_drops.hpp"

#include <gtest/gtest.h>

namespace ramifex::shell {
namespace {

TEST(FileDrops, OnlyLocalFilesOfAUriListArePaths) {
  std::string list =
      "# dragged from the file manager\r\n"
      "file:///home/u/notes.md\r\n"
      "file:///home/u/with%20space%20%C3%A9.pdf\r\n"
      "https://example.com/page\r\n"
      "\r\n"
      "file:///tmp/last";
  EXPECT_EQ(paths_from_uri_list(list),
            (std::vector<std::string>{"/home/u/notes.md", "/home/u/with space \xc3\xa9.pdf", "/tmp/last"}));
  EXPECT_TRUE(paths_from_uri_list("").empty());
  EXPECT_EQ(paths_from_uri_list("file://localhost/home/u/a.txt\nfile://LocalHost/b.md\nfile://nas/share/x.pdf\n"),
            (std::vector<std::string>{"/home/u/a.txt", "/b.md"}));
  EXPECT_TRUE(paths_from_uri_list("not a uri\n").empty());
}

TEST(FileDrops, PositionsAreWidgetCoordinatesTimesTheScale) {
  EXPECT_EQ(physical_position(10.5, 20, 1), nlohmann::json({{"x", 10.5}, {"y", 20.0}}));
  EXPECT_EQ(physical_position(10, 20, 2), nlohmann::json({{"x", 20.0}, {"y", 40.0}}));
}

}  // namespace
}  // namespace ramifex::shell
