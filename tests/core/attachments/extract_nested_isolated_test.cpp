#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/attachments/extract_helper.hpp"

namespace ramifex::attachments {
namespace {

// A process that is itself an extraction child starts none, whatever the variable's value.
TEST(ExtractInChild, NothingStartsInsideAChild) {
  ASSERT_EQ(setenv("RAMIFEX_EXTRACT_CHILD", "", 1), 0);
  const HelperCommand command{"/bin/sh", {"-c", "printf text", "sh"}, {}};
  EXPECT_EQ(extract_in_child(command, AttachmentKind::Text, "/x", 60, never_cancelled),
            extract_failure("couldn't start reading the file"));
}

}  // namespace
}  // namespace ramifex::attachments
