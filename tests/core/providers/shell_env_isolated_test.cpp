// Sets the process environment before the application's first look at it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "core/providers/shell_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::providers {
namespace {

TEST(CachedLoginShellPath, FailedProbeIsKeptAndNotRepeated) {
  ramifex::testing::TempDir dir;
  ::setenv("SHELL", RAMIFEX_SOURCE_DIR "/tests/peers/fake_login_shell", 1);
  ::setenv("FAKE_SHELL_MODE", "no-markers", 1);
  ::setenv("FAKE_SHELL_LOG", (dir / "shell.log").c_str(), 1);
  rt::prepare_process();

  EXPECT_EQ(cached_login_shell_path(), std::nullopt);
  EXPECT_EQ(cached_login_shell_path(), std::nullopt);
  const std::string log = ramifex::testing::read_file(dir / "shell.log");
  // One probe: "-ilc", then "-lc"; the second use ran nothing.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_NE(log.find("start -ilc"), std::string::npos);
  EXPECT_NE(log.find("start -lc"), std::string::npos);
}

}  // namespace
}  // namespace ramifex::providers
