#include "core/model/core_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace ramifex::model {
namespace {

TEST(CoreErrorDisplay, ShowsEachKind) {
  EXPECT_EQ(core_error_display(CoreError::io(IoError::from_errno(ENOENT))),
            "io: No such file or directory (os error 2)");
  EXPECT_EQ(core_error_display(CoreError::problems(
                {{"ramifex.json", "a"}, {"threads/t.md", "b"}, {"shelf.json", "c"}})),
            "canvas has problems");
  EXPECT_EQ(core_error_display(CoreError::message("No such thread: t_x")), "No such thread: t_x");
}

}  // namespace
}  // namespace ramifex::model
