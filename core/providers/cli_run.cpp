/*
 * Starts a program with both outputs piped, waits for its exit, then collects the two texts. Two
 * detached readers feed one channel, and a single deadline covers both the exit and the texts. A
 * program file that doesn't exist is reported apart from other failures, which come back as reason
 * texts.
 */
#include "core/providers/cli_run.hpp"

#include <fmt/format.h>

#include "core/model/io_error.hpp"
#include "core/providers/shell_env.hpp"
#include "core/rt/channel.hpp"
#include "core/rt/child_process.hpp"
#include "core/rt/task.hpp"
#include "core/text/utf8.hpp"

namespace ramifex::providers {

namespace {

constexpr auto kStatusPollInterval = std::chrono::milliseconds(20);

// Both readers share one channel, so each text carries the name of its pipe.
struct StreamText {
  bool is_stderr;
  std::string text;
};

// Reads one pipe to its end on a thread of its own, which nobody waits for: a grandchild that
// keeps the pipe open keeps only this reader.
void start_reader(const char* name, rt::UniqueFd pipe, bool is_stderr,
                  rt::Sender<StreamText> texts) {
  rt::spawn(name, [pipe = std::move(pipe), is_stderr, texts = std::move(texts)] {
    texts.send(StreamText{is_stderr, text::decode_utf8_lossy(pipe.read_to_end())});
  });
}

std::string kind_word(const model::IoError& error) {
  return std::string(model::io_error_kind_text(error.kind));
}

}  // namespace

std::string couldnt_start_reason(std::string_view kind_word) {
  return fmt::format("couldn't start it ({})", kind_word);
}

std::string couldnt_wait_reason(std::string_view kind_word) {
  return fmt::format("couldn't wait for it ({})", kind_word);
}

std::string exit_code_reason(std::optional<int> exit_code) {
  return exit_code ? fmt::format("it exited with code {}", *exit_code) : std::string("it stopped unexpectedly");
}

CliContext application_cli_context() {
  return CliContext{rt::process_environment(), cached_login_shell_path(), kCliLimit};
}

std::expected<CliOutput, CliRunFailure> run_cli_with_timeout(
    const std::filesystem::path& program, std::vector<std::string> args,
    std::span<const std::string_view> removed, const CliContext& context) {
  rt::SpawnOptions options;
  options.program = program;
  options.args = std::move(args);
  options.environment = agent_environment(context.environment, context.login_path, removed);
  options.stdout_mode = rt::Stdio::Pipe;
  options.stderr_mode = rt::Stdio::Pipe;
  auto child = rt::spawn_child(options);
  if (!child) {
    // Kept apart from the reason texts so that the caller can report a missing program as not
    // installed.
    if (child.error().kind == model::IoErrorKind::NotFound) return std::unexpected(CliNotFound{});
    return std::unexpected(couldnt_start_reason(kind_word(child.error())));
  }

  auto [sender, texts] = rt::unbounded_channel<StreamText>();
  // The readers start before the wait: a program that fills a pipe nobody reads would block and
  // never exit.
  start_reader("cli-stdout", child->take_stdout(), false, sender);
  start_reader("cli-stderr", child->take_stderr(), true, std::move(sender));

  const auto deadline = rt::Clock::now() + context.limit;
  auto status = child->wait_until(deadline, rt::CancelToken(), kStatusPollInterval);
  if (!status) return std::unexpected(couldnt_wait_reason(kind_word(status.error())));
  // An empty status means the program was still running at the deadline. The wait after the kill
  // reaps it, so no zombie process stays behind.
  if (!*status) {
    child->kill();
    child->wait();
    return std::unexpected(std::string(kTookTooLongReason));
  }

  CliOutput output;
  output.exit_code = (*status)->code;
  output.success = (*status)->success();
  // Each reader sends one text, in either order. The deadline isn't renewed: a program that exits
  // after 3 s of a 10 s limit leaves 7 s for both texts, and a grandchild that holds a pipe open
  // beyond that turns even a successful exit into the timeout reason.
  for (int received = 0; received < 2; ++received) {
    auto text = texts.recv_until(deadline, rt::CancelToken());
    if (!text) return std::unexpected(std::string(kTookTooLongReason));
    (text->is_stderr ? output.stderr_text : output.stdout_text) = std::move(text->text);
  }
  return output;
}

}  // namespace ramifex::providers
