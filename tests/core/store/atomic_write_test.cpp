/*
 * Checks that write_atomic gives a target its new content through a temporary beside it and a
 * rename. On success the target holds exactly the new bytes and the temporary is gone; when the
 * rename fails, the old target stays and the temporary keeps the new bytes. A symbolic link at
 * either name is replaced, not followed. The last test kills a separate writer process again and
 * again while the target is being saved.
 */
#include "core/store/atomic_write.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "tests/peers/atomic_writer_contents.hpp"
#include "tests/support/peer_process.hpp"
#include "tests/support/temp_dir.hpp"


namespace ramifex::store {
namespace {

using ramifex::testing::read_file;
using ramifex::testing::TempDir;
using ramifex::testing::write_file;
namespace fs = std::filesystem;

TEST(WriteAtomic, TemporaryIsTheWholeNameWithTmpAppended) {
  EXPECT_EQ(temporary_path("/c/threads/t_x.md"), fs::path("/c/threads/t_x.md.tmp"));
  EXPECT_EQ(temporary_path("/c/ramifex.json"), fs::path("/c/ramifex.json.tmp"));
}

struct ContentCase {
  const char* name;
  const char* before;  // nullptr: no target yet
  const char* leftover_tmp;  // nullptr: no temporary left behind
  const char* bytes;
};

TEST(WriteAtomic, WritesTheWholeContent) {
  const ContentCase cases[] = {
      {"creates a missing target", nullptr, nullptr, "new"},
      {"replaces with longer content", "old", nullptr, "much longer content"},
      {"replaces with shorter content", "a rather long old content", nullptr, "short"},
      {"writes empty content", "old", nullptr, ""},
      {"truncates a longer leftover temporary", "old", "leftover that is much longer", "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir / "file.json";
    if (c.before) write_file(target, c.before);
    // If the old bytes were kept, the three of "new" would be followed by the tail of this longer
    // text.
    if (c.leftover_tmp) write_file(temporary_path(target), c.leftover_tmp);
    ASSERT_TRUE(write_atomic(target, c.bytes).has_value());
    EXPECT_EQ(read_file(target), c.bytes);
    EXPECT_FALSE(fs::exists(temporary_path(target)));
  }
}

TEST(WriteAtomic, NewFileGetsMode666LessUmask) {
  TempDir dir;
  // The umask can be read only by setting it, so the old value is put back at once. With a mask of
  // 022 the expected mode is 0666 & ~022 = 0644.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  ASSERT_TRUE(write_atomic(dir / "f", "x").has_value());
  struct stat st {};
  ASSERT_EQ(::stat((dir / "f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(WriteAtomic, MissingFolderFailsWithTheOsError) {
  TempDir dir;
  // write_atomic does not create missing folders; the caller has to make them first.
  auto result = write_atomic(dir / "absent" / "f.json", "x");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, model::IoErrorKind::NotFound);
  EXPECT_EQ(result.error().to_string(), "No such file or directory (os error 2)");
}

TEST(WriteAtomic, FailedRenameKeepsTheTargetAndLeavesTheTemporary) {
  TempDir dir;
  // A non-empty folder at the target's name cannot be replaced by a file.
  const fs::path target = dir / "file.json";
  write_file(target / "inside", "old");
  auto result = write_atomic(target, "new");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, model::IoErrorKind::IsADirectory);
  EXPECT_EQ(read_file(target / "inside"), "old");
  // The rename comes after the writing, so the temporary is already complete when the rename
  // fails.
  EXPECT_EQ(read_file(temporary_path(target)), "new");
}

TEST(WriteAtomic, PlantedLinkAtTheTemporaryIsNotFollowed) {
  TempDir outside;
  TempDir canvas;
  const fs::path victim = outside / "bashrc";
  write_file(victim, "precious");
  const fs::path target = canvas / "threads" / "t_x.md";
  write_file(target, "old");
  fs::create_symlink(victim, temporary_path(target));

  ASSERT_TRUE(write_atomic(target, "new").has_value());
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(fs::is_symlink(target));
  // symlink_status looks at the link itself, where a plain exists would follow it to the victim
  // and answer for that file.
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporary_path(target))));
}

TEST(WriteAtomic, DanglingLinkAtTheTemporaryCreatesNothingOutside) {
  TempDir outside;
  TempDir canvas;
  const fs::path nowhere = outside / "would-be-created";
  const fs::path target = canvas / "ramifex.json";
  fs::create_symlink(nowhere, temporary_path(target));

  // Creating a file through a dangling link would make the file the link names, here in the other
  // folder.
  ASSERT_TRUE(write_atomic(target, "new").has_value());
  EXPECT_FALSE(fs::exists(nowhere));
  EXPECT_EQ(read_file(target), "new");
}

TEST(WriteAtomic, LinkAtTheTargetIsReplacedNotWrittenThrough) {
  TempDir outside;
  TempDir canvas;
  const fs::path victim = outside / "notes";
  write_file(victim, "precious");
  const fs::path target = canvas / "shelf.json";
  fs::create_symlink(victim, target);

  // A rename replaces the name in the folder, so the link goes and the file it pointed to keeps
  // its content.
  ASSERT_TRUE(write_atomic(target, "new").has_value());
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read_file(target), "new");
}

// A child saves in a loop and is killed at random moments; whatever moment the kill lands
// on, a reader finds one whole content, never a torn or empty file.
TEST(WriteAtomic, KilledWriterNeverLeavesATornTarget) {
  TempDir dir;
  const fs::path target = dir / "threads" / "t_crash.md";
  fs::create_directories(target.parent_path());
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pause_us(0, 20000);
  std::uniform_int_distribution<int> reads(0, 6);

  // All 25 rounds share one target, so each later writer starts from whatever the previous kill
  // left, which may include a half-written temporary.
  for (int kill_count = 0; kill_count < 25; ++kill_count) {
    ramifex::testing::PeerProcess writer("atomic_writer", {target.string()});
    std::string line;
    // No read and no kill happens before the child has reported that it is ready.
    ASSERT_TRUE(writer.read_line(line));
    ASSERT_EQ(line, "ready");
    // Zero to six reads race with the running writer; the kill then falls up to 20 ms later.
    for (int i = reads(random); i > 0; --i) {
      ASSERT_TRUE(ramifex::testing::is_writer_content(read_file(target))) << "while running";
    }
    // The pause only picks the moment of the kill; nothing waits on it.
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    writer.kill();
    ASSERT_TRUE(ramifex::testing::is_writer_content(read_file(target)))
        << "after kill " << kill_count;
  }
}

}  // namespace
}  // namespace ramifex::store
