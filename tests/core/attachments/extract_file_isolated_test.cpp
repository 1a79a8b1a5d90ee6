/*
 * Checks how an import request reaches the child process: which path is handed over, and what a
 * cancelled token gives. The suite stores one helper command, a shell that echoes its third
 * argument, before both tests go through extract_file.
 */
#include "core/attachments/extract_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_dir.hpp"

namespace ramifex::attachments {
namespace {

// The helper prints the path it was given, so the test sees what the import passes on.
class ExtractFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    store_helper_command({"/bin/sh", {"-c", "printf '%s' \"$3\"", "sh"}, {}});
  }
};

TEST_F(ExtractFile, RelativePathJoinsTheWorkingFolderAsWritten) {
  testing::TempDir dir;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const rt::CancelToken token;
  EXPECT_EQ(extract_file(AttachmentKind::Pdf, "../x/./f.pdf", token).text,
            (dir.path() / "../x/./f.pdf").string());
  EXPECT_EQ(extract_file(AttachmentKind::Pdf, "/abs/f.pdf", token).text, "/abs/f.pdf");
  // An empty path must not turn into the bare working folder, which the echoing helper would
  // report as text.
  EXPECT_EQ(extract_file(AttachmentKind::Pdf, "", token),
            (ExtractOutcome{"", model::TextStatus::empty()}));
}

TEST_F(ExtractFile, CancelledTokenStopsTheChild) {
  const rt::CancelToken token;
  token.cancel();
  EXPECT_EQ(extract_file(AttachmentKind::Text, "/f.txt", token),
            extract_failure("the import was cancelled"));
}

}  // namespace
}  // namespace ramifex::attachments
