// The program's replacement killed at any moment: the path holds the whole old or the whole
// new program, with its permission bits, and the next attempt sweeps the killed one's
// temporary away. A program of its own, since it forks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/updater/program_replacement.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::updater {
namespace {

namespace fs = std::filesystem;

// Replaces `program` by turns with `first` and `second`, for ever, writing one byte to `progress`
// after each piece written and each rename.
[[noreturn]] void replace_for_ever(const fs::path& program, const std::string& first, const std::string& second,
                                   int progress) {
  for (int round = 0;; ++round) {
    auto replacement = ProgramReplacement::begin(program);
    if (!replacement) ::_exit(1);
    const std::string& bytes = round % 2 == 0 ? second : first;
    for (std::size_t at = 0; at < bytes.size(); at += 8192) {
      if (!replacement->write(std::string_view(bytes).substr(at, 8192))) ::_exit(1);
      (void)!::write(progress, "w", 1);
    }
    if (!replacement->commit()) ::_exit(1);
    (void)!::write(progress, "c", 1);
  }
}

TEST(ProgramReplacement, AReplacementKilledAtAnyMomentLeavesAWholeProgram) {
  testing::TempDir folder;
  const fs::path program = folder / "ramifex";
  const std::string old_program = "#!/bin/sh\n# old\n" + std::string(256 * 1024, 'o');
  const std::string new_program = "#!/bin/sh\n# new\n" + std::string(320 * 1024, 'n');
  testing::write_file(program, old_program);
  fs::permissions(program, fs::perms(0751));

  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> steps_before_kill(1, 200);
  for (int round = 0; round < 40; ++round) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_fds[0]);
      replace_for_ever(program, old_program, new_program, pipe_fds[1]);
    }
    ::close(pipe_fds[1]);
    const int steps = steps_before_kill(random);
    char step = 0;
    for (int seen = 0; seen < steps && ::read(pipe_fds[0], &step, 1) == 1; ++seen) {
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipe_fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the replacing child failed on its own";

    const std::string now = testing::read_file(program);
    EXPECT_TRUE(now == old_program || now == new_program) << "round " << round << ": " << now.size() << " bytes";
    EXPECT_EQ(fs::status(program).permissions(), fs::perms(0751));
  }
  auto last = ProgramReplacement::begin(program);
  ASSERT_TRUE(last);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 2u) << "the program and this attempt's temporary only";
}

}  // namespace
}  // namespace ramifex::updater
