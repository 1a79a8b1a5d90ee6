/*
 * Runs real shell scripts as extraction children and checks how exit code, output, error text,
 * time limit and cancellation become an ExtractOutcome. Scripts are wrapped by shell and mostly
 * started through run, which fixes the kind to Text and by default uses a path that doesn't exist,
 * a 60 second limit and no cancellation. Where a test needs a process id, the script writes it to
 * the file at $3 and the test reads it back after the run.
 */
#include "core/attachments/extract_helper.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/extract_outcome_printer.hpp"
#include "tests/support/repeat.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::attachments {
namespace {

using namespace std::chrono_literals;
using model::TextStatus;
using testing::repeat;

// A child played by the shell: the protocol's arguments arrive as $1 (the switch), $2 (the kind
// word) and $3 (the path).
HelperCommand shell(std::string script) { return {"/bin/sh", {"-c", std::move(script), "sh"}, {}}; }

ExtractOutcome run(const HelperCommand& command, const std::filesystem::path& path = "/nonexistent",
                   std::uint64_t limit_seconds = 60, const CancelCheck& cancel = never_cancelled) {
  return extract_in_child(command, AttachmentKind::Text, path, limit_seconds, cancel);
}

ExtractOutcome ok(std::string text) { return {std::move(text), TextStatus::ok()}; }
// The text is kept even here: a child that prints only white space gets its output back, and the
// status alone tells that it counts as empty.
ExtractOutcome empty(std::string text) { return {std::move(text), TextStatus::empty()}; }

struct ChildCase {
  const char* name;
  std::string script;
  ExtractOutcome outcome;
};

class ChildEnds : public ::testing::TestWithParam<ChildCase> {};

TEST_P(ChildEnds, MapToTheOutcome) { EXPECT_EQ(run(shell(GetParam().script)), GetParam().outcome); }

const std::string kLongReason(500, 'r');
// Two bytes for one character, so a cut at 200 bytes instead of 200 characters would show.
const std::string kAccent = "\xC3\xA9";

// Exit 0 gives the output, exit 2 gives the trimmed error text as the reason, and the other ends
// give the fixed damaged message. Cutting comes before the last trim: 199 letters, a space and
// "tail" are cut to 200 characters, and dropping the space leaves 199. At the cap, 4092 blanks and
// "kept" make exactly 4096 bytes, while 4093 blanks leave room for three letters, "los".
INSTANTIATE_TEST_SUITE_P(
    Cases, ChildEnds,
    ::testing::Values(
        ChildCase{"Text", "printf 'some text'", ok("some text")},
        ChildCase{"TextIsNotTrimmed", "printf '\\n  text \\n'", ok("\n  text \n")},
        ChildCase{"WhiteSpaceOnlyIsEmpty", "printf ' \\n\\t \\n'", empty(" \n\t \n")},
        ChildCase{"NothingIsEmpty", "exit 0", empty("")},
        ChildCase{"InvalidBytesReplaced", "printf 'a\\377b'", ok("a\xEF\xBF\xBD" "b")},
        ChildCase{"ErrorTextIgnoredOnSuccess", "printf x; printf noise >&2", ok("x")},
        ChildCase{"Reason", "printf 'bad page' >&2; exit 2", extract_failure("bad page")},
        ChildCase{"ReasonTrimmed", "printf '  \\n two  words \\n\\n' >&2; exit 2",
                  extract_failure("two  words")},
        ChildCase{"ReasonDropsTheText", "printf text; printf why >&2; exit 2", extract_failure("why")},
        ChildCase{"BlankReason", "printf '  \\n ' >&2; exit 2", extract_failure("the file is damaged")},
        ChildCase{"NoReason", "exit 2", extract_failure("the file is damaged")},
        ChildCase{"LongReasonCut", "printf '" + kLongReason + "' >&2; exit 2",
                  extract_failure(kLongReason.substr(0, 200))},
        ChildCase{"ReasonCutByCharacters", "printf '" + repeat(kAccent, 300) + "' >&2; exit 2",
                  extract_failure(repeat(kAccent, 200))},
        ChildCase{"ReasonCutThenTrimmed", "printf '" + std::string(199, 'r') + " tail' >&2; exit 2",
                  extract_failure(std::string(199, 'r'))},
        // The error pipe is drained past its cap, so a chatty child never blocks on it.
        ChildCase{"ErrorFloodDrained",
                  "head -c 1000000 /dev/zero | tr '\\0' e >&2; exit 2",
                  extract_failure(std::string(200, 'e'))},
        // Only the first 4096 bytes of the error text count.
        ChildCase{"ErrorTextUpToTheCap",
                  "head -c 4092 /dev/zero | tr '\\0' ' ' >&2; printf kept >&2; exit 2",
                  extract_failure("kept")},
        ChildCase{"ErrorTextCutAtTheCap",
                  "head -c 4093 /dev/zero | tr '\\0' ' ' >&2; printf lost >&2; exit 2",
                  extract_failure("los")},
        ChildCase{"ExitThree", "exit 3", extract_failure("the file is damaged")},
        ChildCase{"ExitOne", "printf text; exit 1", extract_failure("the file is damaged")},
        ChildCase{"KilledBySignal", "printf text; kill -9 $$", extract_failure("the file is damaged")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtractInChild, PassesArgumentsAfterTheCommandsOwn) {
  HelperCommand command = shell("printf '%s|' \"$@\"");
  // The "sh" after the script becomes $0, so this argument is $1 and the protocol's three follow
  // it.
  command.args.push_back("first");
  EXPECT_EQ(extract_in_child(command, AttachmentKind::Docx, "/some where/f.docx", 60, never_cancelled),
            ok("first|--ramifex-extract|docx|/some where/f.docx|"));
}

TEST(ExtractInChild, ProtocolVariablesWinOverTheCommands) {
  HelperCommand command = shell(
      "printf '%s %s %s %s' \"$RAMIFEX_EXTRACT_CHILD\" \"$RAMIFEX_EXTRACT_WATCH_STDIN\" "
      "\"$RAMIFEX_EXTRACT_DEADLINE_MS\" \"$EXTRA\"");
  command.envs = {{"EXTRA", "first"}, {"EXTRA", "second"}, {"RAMIFEX_EXTRACT_CHILD", "0"},
                  {"RAMIFEX_EXTRACT_DEADLINE_MS", "1"}};
  // The child's deadline is the limit plus five seconds, in milliseconds: 60 gives 65000 and 2
  // gives 7000. Of the two EXTRA entries the later one wins.
  EXPECT_EQ(run(command, "/x", 60), ok("1 1 65000 second"));
  EXPECT_EQ(run(command, "/x", 2), ok("1 1 7000 second"));
}

TEST(ExtractInChild, ImageStartsNothing) {
  // The next test shows that this command fails when it is started, so an ok outcome here means no
  // start was tried.
  const HelperCommand missing{"/nonexistent/program", {}, {}};
  EXPECT_EQ(extract_in_child(missing, AttachmentKind::Image, "/x", 60, never_cancelled), ok(""));
}

TEST(ExtractInChild, ProgramThatCannotStart) {
  const HelperCommand missing{"/nonexistent/program", {}, {}};
  EXPECT_EQ(run(missing), extract_failure("couldn't start reading the file"));
}

// The pid a script wrote to the file at $3.
pid_t pid_in(const std::filesystem::path& file) {
  // std::stol throws on empty text, so this is called only after the run has ended and the script
  // has written its id.
  return pid_t(std::stol(testing::read_file(file)));
}

// Signal 0 only probes. A killed child that hasn't been waited for still answers as a zombie, so
// ESRCH also shows that it was reaped.
bool process_gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

TEST(ExtractInChild, ChildPastTheLimitIsKilled) {
  testing::TempDir dir;
  // exec turns the shell itself into sleep, so the written id belongs to the very process that has
  // to be killed.
  EXPECT_EQ(run(shell("echo $$ > \"$3\"; exec sleep 1000"), dir / "pid", 1),
            extract_failure("took too long to read"));
  EXPECT_TRUE(process_gone(pid_in(dir / "pid")));
}

TEST(ExtractInChild, CancellationKillsTheChild) {
  testing::TempDir dir;
  std::atomic<bool> cancelled = false;
  std::thread canceller([&] {
    // Cancel once the child has shown it is running, which only its file tells: looked at
    // again and again.
    while (testing::read_file(dir / "pid").empty()) std::this_thread::sleep_for(10ms);
    cancelled = true;
  });
  // The id is written under another name and then renamed, so the waiting thread never sees the
  // file half written.
  const auto outcome = run(shell("echo $$ > \"$3.tmp\"; mv \"$3.tmp\" \"$3\"; exec sleep 1000"),
                           dir / "pid", 60, [&] { return cancelled.load(); });
  // The thread refers to dir and cancelled, and destroying a thread that is still joinable would
  // end the program.
  canceller.join();
  EXPECT_EQ(outcome, extract_failure("the import was cancelled"));
  EXPECT_TRUE(process_gone(pid_in(dir / "pid")));
}

TEST(ExtractInChild, CancellationIsAskedBeforeTheChildsEnd) {
  EXPECT_EQ(run(shell("printf text"), "/x", 60, [] { return true; }),
            extract_failure("the import was cancelled"));
}

TEST(ExtractInChild, ProcessLeftHoldingTheOutputIsDamaged) {
  testing::TempDir dir;
  const auto started = std::chrono::steady_clock::now();
  // The background sleep inherits the output pipe and holds it open after the shell has exited
  // with code 0.
  EXPECT_EQ(run(shell("sleep 1000 & echo $! > \"$3\"; printf text"), dir / "pid"),
            extract_failure("the file is damaged"));
  // The readers are given two seconds after the exit before the child counts as damaged.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
  kill(pid_in(dir / "pid"), SIGKILL);
}

TEST(ExtractInChild, OutputOfExactlyTheCapIsKept) {
  // This is 256 MiB of zero bytes, which are valid UTF-8 and not white space, so the size stays
  // the same and the status is ok.
  const auto outcome = run(shell("head -c 268435456 /dev/zero"));
  EXPECT_EQ(outcome.status, TextStatus::ok());
  EXPECT_EQ(outcome.text.size(), kChildOutputCap);
}

TEST(ExtractInChild, OutputPastTheCapIsTooLarge) {
  EXPECT_EQ(run(shell("head -c 268435457 /dev/zero")), extract_failure("the text is too large"));
}

}  // namespace
}  // namespace ramifex::attachments
