// The executable in its extraction role, run as a real child: on its own, and through the
// parent's side of the protocol.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/extract_role.hpp"
#include "core/attachments/extract_helper.hpp"
#include "core/attachments/extract_text.hpp"
#include "core/rt/child_process.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/extract_outcome_printer.hpp"
#include "tests/support/sample_documents.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::attachments {
namespace {

using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;

// Hook words such as __sleep are accepted only with this set; without it they are bad requests and
// exit with 3.
const Env kTestHooks = {{"RAMIFEX_EXTRACT_TEST", "1"}};

struct Ran {
  rt::ExitStatus status;
  std::string out;
  std::string err;
};

rt::SpawnOptions exe_options(std::vector<std::string> args, const Env& env) {
  rt::SpawnOptions options;
  options.program = RAMIFEX_EXE;
  options.args = std::move(args);
  for (const auto& [name, value] : env) options.environment.set(name, value);
  options.stdout_mode = rt::Stdio::Pipe;
  options.stderr_mode = rt::Stdio::Pipe;
  return options;
}

// Runs the executable to its end with standard input on /dev/null.
Ran run_exe(std::vector<std::string> args, const Env& env = {}) {
  auto child = rt::spawn_child(exe_options(std::move(args), env));
  if (!child) {
    ADD_FAILURE() << child.error().to_string();
    return {};
  }
  Ran ran;
  rt::UniqueFd err_pipe = child->take_stderr();
  // Both pipes are drained at once. If stdout were read to its end first, a child that filled the
  // stderr pipe would block in its write and neither side could go on. The join also finishes the
  // writing of ran.err before the result is returned.
  std::thread err_reader([&] { ran.err = err_pipe.read_to_end(); });
  ran.out = child->take_stdout().read_to_end();
  err_reader.join();
  ran.status = child->wait().value_or(rt::ExitStatus{});
  return ran;
}

// True when the child is still running after a while (it is killed then).
bool still_running_after_a_while(std::vector<std::string> args, const Env& env) {
  auto child = rt::spawn_child(exe_options(std::move(args), env));
  if (!child) return false;
  // 700 ms outlasts the 500 that some malformed deadlines contain, so a value such as `500ms`
  // taken for 500 would show up as an ended child. The outer value says that waiting worked; the
  // empty inner one says that no exit status had come.
  const auto ended = child->wait_until(rt::Clock::now() + 700ms, rt::CancelToken());
  return ended.has_value() && !ended->has_value();
}

rt::ExitStatus exited(int code) { return {code, std::nullopt}; }

class ExtractRole : public ::testing::Test {
 protected:
  // Starts with the UTF-8 byte order mark, which the extracted text must lose while the final line
  // break stays.
  void SetUp() override { testing::write_file(text_file(), "\xEF\xBB\xBFplain text\n"); }
  std::string text_file() const { return (dir_ / "notes.txt").string(); }
  testing::TempDir dir_;
};

TEST_F(ExtractRole, PrintsTheTextAndNothingElse) {
  const Ran ran = run_exe({"--ramifex-extract", "text", text_file()});
  EXPECT_EQ(ran.status, exited(0));
  EXPECT_EQ(ran.out, "plain text\n");
  EXPECT_EQ(ran.err, "");
}

TEST_F(ExtractRole, ReaderFailureIsOneLineOnStandardError) {
  // A valid archive without the document's main part, so the reader itself fails. That is exit
  // code 2 with a reason, unlike the silent 3 of a bad request.
  testing::write_file(dir_ / "broken.docx", testing::make_zip({{"other.xml", "<x/>"}}));
  const Ran ran = run_exe({"--ramifex-extract", "docx", (dir_ / "broken.docx").string()});
  EXPECT_EQ(ran.status, exited(2));
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "specified file not found in archive\n");
}

TEST_F(ExtractRole, BadRequestsExitWithThreeSilently) {
  testing::write_file(dir_ / "folder" / "inside.txt", "x");
  // A request is refused for a wrong number of arguments, a kind word not exactly as known, or a
  // path that is missing or a folder. `PDF` fails because the words are matched in their own
  // letter case.
  const std::vector<std::vector<std::string>> requests = {
      {"--ramifex-extract", "text"},
      {"--ramifex-extract", "text", text_file(), "extra"},
      {"--ramifex-extract", "PDF", text_file()},
      {"--ramifex-extract", "\xFF", text_file()},
      {"--ramifex-extract", "text", (dir_ / "missing.txt").string()},
      {"--ramifex-extract", "text", (dir_ / "folder").string()},
      // Test hooks are no kind words unless the test switch is on.
      {"--ramifex-extract", "__sleep", text_file()},
  };
  for (const auto& request : requests) {
    const Ran ran = run_exe(request);
    EXPECT_EQ(ran.status, exited(3)) << ::testing::PrintToString(request);
    EXPECT_EQ(ran.out + ran.err, "") << ::testing::PrintToString(request);
  }
}

TEST_F(ExtractRole, OwnDeadlineEndsALongExtraction) {
  // White space around the number and one leading plus are accepted, so these values mean 500 ms.
  // The child must end by its own clock, as run_exe sets no limit.
  for (const std::string value : {" 500 ", "+500", "\t500\n"}) {
    Env env = kTestHooks;
    env.emplace_back("RAMIFEX_EXTRACT_DEADLINE_MS", value);
    const Ran ran = run_exe({"--ramifex-extract", "__sleep", text_file()}, env);
    EXPECT_EQ(ran.status, exited(2)) << value;
    EXPECT_EQ(ran.err, "took too long to read\n") << value;
  }
}

TEST_F(ExtractRole, MalformedDeadlineSetsNone) {
  // The last value is 2 to the power 64, one more than 64 bits hold. A value that can't be read
  // means no deadline, not one of zero, which would end the child at once.
  for (const std::string value : {"-500", "500ms", "+", "", "+-1", "0x1", "18446744073709551616"}) {
    Env env = kTestHooks;
    env.emplace_back("RAMIFEX_EXTRACT_DEADLINE_MS", value);
    EXPECT_TRUE(still_running_after_a_while({"--ramifex-extract", "__sleep", text_file()}, env))
        << "\"" << value << "\"";
  }
}

TEST_F(ExtractRole, EndOfInputEndsTheWatchedChild) {
  Env env = kTestHooks;
  // Standard input is /dev/null, so its end is seen at once and the sleeping child stops with code
  // 2 and no message.
  env.emplace_back("RAMIFEX_EXTRACT_WATCH_STDIN", "1");
  const Ran ran = run_exe({"--ramifex-extract", "__sleep", text_file()}, env);
  EXPECT_EQ(ran.status, exited(2));
  EXPECT_EQ(ran.out + ran.err, "");

  // The last entry is the watch switch added above. With `yes` in place of `1` the end of input is
  // ignored and the child sleeps on.
  env.back().second = "yes";
  EXPECT_TRUE(still_running_after_a_while({"--ramifex-extract", "__sleep", text_file()}, env));
}

TEST_F(ExtractRole, PanicInTheWorkerIsADamagedFile) {
  const Ran ran = run_exe({"--ramifex-extract", "__panic", text_file()}, kTestHooks);
  EXPECT_EQ(ran.status, exited(2));
  EXPECT_EQ(ran.err, "the file is damaged\n");
}

// True when one of the process's threads has the name (as Linux keeps it: 15 bytes).
bool has_thread_named(pid_t pid, std::string_view name) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(fmt::format("/proc/{}/task", pid), error)) {
    // The kernel ends the file with a line break. `extract-deadline` has 16 bytes, so the
    // comparison is with `extract-deadlin`.
    if (testing::read_file(task.path() / "comm") == std::string(name.substr(0, 15)) + "\n") return true;
  }
  return false;
}

TEST_F(ExtractRole, TheChildMapsOnlyTheReadersLibraries) {
  Env env = kTestHooks;
  // Ten minutes: long enough that the child is still there when its maps are read, while the
  // deadline's thread exists to be waited for.
  env.emplace_back("RAMIFEX_EXTRACT_DEADLINE_MS", "600000");
  auto child = rt::spawn_child(exe_options({"--ramifex-extract", "__sleep", text_file()}, env));
  ASSERT_TRUE(child) << child.error().to_string();
  // The role starts its deadline's thread itself: the loader has mapped every library by then.
  ASSERT_TRUE(testing::eventually([&] { return has_thread_named(child->pid(), "extract-deadline"); }));
  const std::string maps = testing::read_file(fmt::format("/proc/{}/maps", child->pid()));
  // Finding one expected library proves that the maps were read; on an empty string the absence
  // checks below would pass without showing anything.
  EXPECT_NE(maps.find("libgumbo"), std::string::npos) << "the readers' libraries should be there:\n" << maps;
  // PDF's libraries come with the embedded PDF reader, which only a PDF loads.
  for (const std::string_view library :
       {"libgtk", "libgdk", "webkit", "javascriptcore", "libsecret", "libpoppler", "libcurl"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped:\n" << maps;
  }
}

TEST(ExtractRoleEntry, OnlyTheExactFirstArgumentIsTheRole) {
  const std::vector<std::vector<std::string>> launches = {
      {"ramifex"},
      {"ramifex", "--ramifex-extractX", "text", "/x"},
      {"ramifex", "--ramifex-extrac", "text", "/x"},
      {"ramifex", "canvas.ramifex", "--ramifex-extract", "text", "/x"},
  };
  // Copied because argv needs writable characters. The pointers lead into these strings, so launch
  // must outlive argv, and the null ends the list as it does for a real main.
  for (auto launch : launches) {
    std::vector<char*> argv;
    for (std::string& arg : launch) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Any of these taken for the role would end this process.
    app::run_extract_role_if_asked(int(launch.size()), argv.data());
  }
}

// The real executable as the helper, with the test hooks on when asked.
HelperCommand exe_helper(const Env& env = {}) { return {RAMIFEX_EXE, {}, env}; }

TEST_F(ExtractRole, DocumentsThroughTheParent) {
  testing::write_file(dir_ / "doc.docx",
                      testing::make_docx("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>"
                                         "<w:r><w:t>Title</w:t></w:r></w:p>"));
  EXPECT_EQ(extract_in_child(exe_helper(), AttachmentKind::Docx, dir_ / "doc.docx", 60,
                             never_cancelled),
            (ExtractOutcome{"# Title", model::TextStatus::ok()}));

  std::string deep;
  for (int i = 0; i < 1001; ++i) deep += "<div>";
  testing::write_file(dir_ / "deep.html", deep);
  EXPECT_EQ(extract_in_child(exe_helper(), AttachmentKind::Html, dir_ / "deep.html", 60,
                             never_cancelled),
            extract_failure("the page is nested too deeply to read"));

  // The embedded PDF reader, with its text and with the reader's own reason.
  testing::write_file(dir_ / "doc.pdf", testing::make_pdf({{"page one"}, {"page two"}}));
  // The expected text comes from the same reader run in this process, so what is compared is the
  // trip through the child, not the layout of PDF text.
  EXPECT_EQ(extract_in_child(exe_helper(), AttachmentKind::Pdf, dir_ / "doc.pdf", 60, never_cancelled),
            (ExtractOutcome{*extract_text(testing::read_file(dir_ / "doc.pdf"), AttachmentKind::Pdf),
                            model::TextStatus::ok()}));
  testing::write_file(dir_ / "broken.pdf", "not a document at all");
  EXPECT_EQ(extract_in_child(exe_helper(), AttachmentKind::Pdf, dir_ / "broken.pdf", 60, never_cancelled),
            extract_failure("PDF error: Couldn't read xref table"));

  // Blank text is still handed back, without its byte order mark, but with the status empty
  // instead of ok.
  testing::write_file(dir_ / "blank.md", "\xEF\xBB\xBF  \n");
  EXPECT_EQ(extract_in_child(exe_helper(), AttachmentKind::Markdown, dir_ / "blank.md", 60,
                             never_cancelled),
            (ExtractOutcome{"  \n", model::TextStatus::empty()}));
}

// The executable run by the parent with a test hook's word in place of the kind word.
HelperCommand hook_through_parent(std::string_view word) {
  // The shell gets the executable as $0, then the parent's own arguments: role as $1, kind as $2
  // and path as $3. The word takes the place of $2. `exec` replaces the shell, so the parent
  // watches the executable itself, and `ulimit -c 0` keeps the __crash case from leaving a core
  // file.
  return {"/bin/sh",
          {"-c", "ulimit -c 0; exec \"$0\" \"$1\" " + std::string(word) + " \"$3\"", RAMIFEX_EXE},
          kTestHooks};
}

struct HookCase {
  const char* word;
  std::uint64_t limit_seconds;
  ExtractOutcome outcome;
};

TEST_F(ExtractRole, TestHooksThroughTheParent) {
  // Only __sleep gets a one-second limit, to run into it; 60 leaves the others time to fail for
  // their own reason.
  const std::vector<HookCase> cases = {
      // Inside a child the helper refuses to start another; the refusal is the hook's text.
      {"__recurse", 60, {"couldn't start reading the file", model::TextStatus::ok()}},
      {"__flood", 60, extract_failure("the text is too large")},
      {"__crash", 60, extract_failure("the file is damaged")},
      {"__panic", 60, extract_failure("the file is damaged")},
      {"__sleep", 1, extract_failure("took too long to read")},
  };
  for (const HookCase& hook : cases) {
    EXPECT_EQ(extract_in_child(hook_through_parent(hook.word), AttachmentKind::Text, text_file(),
                               hook.limit_seconds, never_cancelled),
              hook.outcome)
        << hook.word;
  }
}

TEST_F(ExtractRole, ProcessLeftBehindHoldingTheOutputIsADamagedFile) {
  // This path names no document: the hook leaves the id of its lingering process there, to be read
  // back below.
  const std::filesystem::path pid_file = dir_ / "lingering.pid";
  EXPECT_EQ(extract_in_child(hook_through_parent("__linger"), AttachmentKind::Text, pid_file, 60,
                             never_cancelled),
            extract_failure("the file is damaged"));
  const pid_t lingering = pid_t(std::stol(testing::read_file(pid_file)));
  // Zero shows that the process still existed when extraction returned, so the parent had not
  // waited for it to end. The signal also keeps it from outliving the test.
  EXPECT_EQ(kill(lingering, SIGKILL), 0);
}

// An update replaces the executable's file while the old image keeps running; the children
// it starts must still be that image, which speaks the same protocol version.
TEST(DefaultHelper, StartsTheRunningImageAfterItsFileWasReplaced) {
  testing::TempDir dir;
  const std::filesystem::path app = dir / "app";
  std::filesystem::copy_file(RAMIFEX_PEERS_DIR "/extract_self", app);
  testing::write_file(dir / "notes.txt", "the file's own text");

  rt::SpawnOptions options;
  options.program = app;
  options.args = {(dir / "notes.txt").string()};
  options.stdin_mode = rt::Stdio::Pipe;
  options.stdout_mode = rt::Stdio::Pipe;
  auto running = rt::spawn_child(options);
  ASSERT_TRUE(running.has_value()) << running.error().to_string();

  testing::write_file(dir / "update", "#!/bin/sh\nprintf 'the replaced file'\n");
  std::filesystem::permissions(dir / "update", std::filesystem::perms::owner_all);
  // Renaming swaps the directory entry and leaves the old file's contents to the process running
  // from them, whereas Linux refuses writes into an executable that is running.
  std::filesystem::rename(dir / "update", app);

  rt::UniqueFd input = running->take_stdin();
  ASSERT_TRUE(input.write_all("go\n").has_value());
  input.reset();
  // The path now leads to a script that prints `the replaced file`, so this answer can only come
  // from the image already running.
  EXPECT_EQ(running->take_stdout().read_to_end(), "running image");
  EXPECT_EQ(running->wait().value_or(rt::ExitStatus{}), exited(0));
}

}  // namespace
}  // namespace ramifex::attachments
