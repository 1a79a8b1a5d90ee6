/*
 * Checks that the process keeps the first helper command stored: a second store returns false, and
 * the helper still runs the first script.
 */
#include <gtest/gtest.h>

#include "core/attachments/extract_helper.hpp"

namespace ramifex::attachments {
namespace {

TEST(HelperCommandSlot, FirstStoredCommandWins) {
  EXPECT_TRUE(store_helper_command({"/bin/sh", {"-c", "printf first", "sh"}, {}}));
  EXPECT_FALSE(store_helper_command({"/bin/sh", {"-c", "printf second", "sh"}, {}}));
  EXPECT_EQ(run_extract_helper(AttachmentKind::Csv, "/x", 60, never_cancelled).text, "first");
}

}  // namespace
}  // namespace ramifex::attachments
