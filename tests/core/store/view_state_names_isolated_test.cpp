// In a program of its own, so this process's first view-state save is the one below.
#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/store/view_state.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::store {
namespace {

TEST(ViewStateTemporaries, EachSaveOfTheProcessTakesTheNextNumber) {
  ramifex::testing::TempDir data;
  // Block the first save's temporary with a folder: the save fails and the folder stays.
  const auto first = data / fmt::format("view-state.json.{}.0.tmp", ::getpid());
  std::filesystem::create_directory(first);
  auto saved = save_view_state(data.path(), ViewStateFile{});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "Couldn't save the view: Is a directory (os error 21)");
  // The second save takes number 1 and succeeds.
  EXPECT_TRUE(save_view_state(data.path(), ViewStateFile{}));
  EXPECT_TRUE(std::filesystem::is_directory(first));
  EXPECT_TRUE(std::filesystem::is_regular_file(data / "view-state.json"));
}

}  // namespace
}  // namespace ramifex::store
