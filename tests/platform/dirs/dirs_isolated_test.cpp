/*
 * Checks how the data and cache folders of an application id follow from HOME, XDG_DATA_HOME and
 * XDG_CACHE_HOME, with each table row rewriting all three in the process environment before both
 * folders are asked for.
 */
#include "platform/dirs/dirs.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

namespace ramifex::dirs {
namespace {

// A null member removes the variable, while "" leaves it set but empty; the table expects the same
// fallback for both.
struct Env {
  const char* home;
  const char* data;
  const char* cache;
};

void set(const char* name, const char* value) {
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

TEST(Dirs, FoldersFollowTheXdgVariablesElseHome) {
  struct Case {
    Env env;
    std::optional<std::filesystem::path> data;
    std::optional<std::filesystem::path> cache;
  };
  const Case cases[] = {
      {{"/home/u", "/x/data", "/x/cache"}, "/x/data/app.id", "/x/cache/app.id"},
      {{"/home/u", nullptr, nullptr}, "/home/u/.local/share/app.id", "/home/u/.cache/app.id"},
      {{"/home/u", "", ""}, "/home/u/.local/share/app.id", "/home/u/.cache/app.id"},
      {{"/home/u", "relative/data", "relative"}, "/home/u/.local/share/app.id", "/home/u/.cache/app.id"},
      {{nullptr, nullptr, nullptr}, std::nullopt, std::nullopt},
      {{"relative-home", nullptr, "/x/cache"}, std::nullopt, "/x/cache/app.id"},
  };
  // The two folders are judged separately: with a relative HOME and only XDG_CACHE_HOME absolute,
  // data is nullopt but cache is still /x/cache/app.id.
  for (const auto& c : cases) {
    set("HOME", c.env.home);
    set("XDG_DATA_HOME", c.env.data);
    set("XDG_CACHE_HOME", c.env.cache);
    EXPECT_EQ(data_dir("app.id"), c.data);
    EXPECT_EQ(cache_dir("app.id"), c.cache);
  }
}

}  // namespace
}  // namespace ramifex::dirs
