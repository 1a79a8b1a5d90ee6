/*
 * Starts, feeds and ends the child process behind a conversation. claude_code_spawn rebuilds the
 * working folder, starts the program with three pipes, puts a thread on its standard error and
 * writes the first message; follow-ups go through claude_code_send_input on the same input pipe.
 * The writer and the stderr thread both wait in poll_with_token, so a cancelled token wakes them.
 * The thread shares the tail and the stop token with the session but never touches the session
 * itself. A child is either killed by reap_claude_session or, once its output ends, described by
 * claude_exit_status_text, whose result claude_exit_message then needs.
 */
#include "core/providers/claude_code_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <span>

#include <fmt/format.h>

#include "core/engine/titles.hpp"
#include "core/engine/turn_prompt.hpp"
#include "core/model/cli_transcript.hpp"
#include "core/json/write.hpp"
#include "core/providers/cli_status.hpp"
#include "core/providers/shell_env.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::providers {

namespace {

namespace fs = std::filesystem;

// The system prompt travels as one argument and is never cut.
static_assert(engine::kReplySystemPrompt.size() < kMaxArgumentBytes / 64);
// 128 KiB / 64 is 2048, so a prompt of 2048 bytes or more stops the build.
static_assert(engine::kTitleSystemPrompt.size() < kMaxArgumentBytes / 64);

constexpr std::size_t kExitTailScalars = 500;
constexpr auto kExitPollInterval = std::chrono::milliseconds(10);
constexpr std::string_view kPipeMissing = "child pipe missing";
constexpr std::string_view kWriteZero = "failed to write whole buffer";
constexpr std::string_view kWriteCancelled = "the write was cancelled";

std::string couldnt_clear_message(const fs::path& folder, const std::error_code& error) {
  return fmt::format("Couldn't clear {}: {}", folder.string(),
                     model::IoError::from_errno(error.value()).to_string());
}

std::string couldnt_create_message(const fs::path& folder, const std::error_code& error) {
  return fmt::format("Couldn't create {}: {}", folder.string(),
                     model::IoError::from_errno(error.value()).to_string());
}

std::string couldnt_start_message(const fs::path& program, std::string_view reason) {
  return fmt::format("Couldn't start Claude Code at {}: {}. Is it installed?", program.string(), reason);
}

// Explicit ranges keep the answer independent of the locale and refuse the bytes of non-ASCII
// characters. Slashes and spaces are refused too: "a-b[1]" fits, "a/b" does not.
bool is_model_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-' || c == ':' || c == '[' || c == ']';
}

// The token's descriptor, or -1 (poll ignores it) when none could be made.
int token_fd(const rt::CancelToken& token) { return token.event_fd().value_or(-1); }

// Waits until `fd` has one of `events` or the token is cancelled; what `fd` has (0 for
// nothing yet).
short poll_with_token(int fd, short events, const rt::CancelToken& token) {
  const int cancel_fd = token_fd(token);
  std::array<pollfd, 2> fds{pollfd{fd, events, 0}, pollfd{cancel_fd, POLLIN, 0}};
  // Without a cancel descriptor nothing would wake poll on a cancellation, so it returns every 50
  // ms for the caller to look at the token. Timeouts and failures such as EINTR also give 0, so
  // callers must loop and check the token themselves.
  if (::poll(fds.data(), fds.size(), cancel_fd < 0 ? kFallbackPollMs : -1) <= 0) return 0;
  // poll reports a hang-up or an error even when it was not asked for, so a closed pipe gives a
  // nonzero value and the caller goes on to find the end of it.
  return fds[0].revents;
}

// Fills the tail until the pipe ends, fails, or `stop` is cancelled. A thread blocked in read
// could not be stopped, so it reads only after poll has seen the pipe readable.
void read_stderr_tail(const rt::UniqueFd& pipe, StderrTail& tail, const rt::CancelToken& stop) {
  std::array<char, kStderrReadBytes> buffer;
  while (!stop.cancelled()) {
    if (poll_with_token(pipe.get(), POLLIN, stop) == 0 || stop.cancelled()) continue;
    auto count = pipe.read_some(buffer);
    // A failed read and a count of zero (the writing ends are closed) both end the thread; what
    // was gathered stays in the tail.
    if (!count || *count == 0) return;
    tail.append(std::string_view(buffer.data(), *count));
  }
}

// The thread owns the pipe and holds its own copies of the shared tail and the token, not a
// reference to the session, so it may outlive the session for a moment.
void start_stderr_reader(ClaudeSession& session, rt::UniqueFd pipe) {
  session.stderr_reader.emplace(rt::spawn(
      "claude-stderr", [pipe = std::move(pipe), tail = session.tail, stop = session.stderr_stop] {
        read_stderr_tail(pipe, *tail, stop);
      }));
}

}  // namespace

std::string unknown_claude_model_message(std::string_view model) {
  return fmt::format("Unknown Claude Code model \"{}\"", model);
}

bool is_claude_model_id(std::string_view model) {
  if (model.empty() || model.front() == '-') return false;
  for (char c : model) {
    if (!is_model_char(c)) return false;
  }
  return true;
}

// Each value must directly follow its flag. The mapper takes reply text only from "stream_event"
// lines, so dropping "--include-partial-messages" would leave replies without text.
std::vector<std::string> claude_code_args(std::string_view system_prompt, std::string_view model) {
  return {"-p",
          "--input-format",
          "stream-json",
          "--output-format",
          "stream-json",
          "--verbose",
          "--include-partial-messages",
          "--setting-sources",
          "",
          "--strict-mcp-config",
          "--tools",
          "WebSearch,WebFetch",
          "--allowedTools",
          "WebSearch,WebFetch",
          "--disable-slash-commands",
          "--no-session-persistence",
          "--exclude-dynamic-system-prompt-sections",
          "--system-prompt",
          std::string(system_prompt),
          "--model",
          std::string(model)};
}

// The text "hi" becomes {"type":"user","message":{"role":"user","content":"hi"}}. The closing line
// feed ends the message, so line feeds inside the text have to be escaped by the quoting.
std::string claude_input_line(std::string_view text) {
  std::string line = R"({"type":"user","message":{"role":"user","content":)";
  json::append_quoted(line, text);
  line += "}}\n";
  return line;
}

void StderrTail::append(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  bytes_.append(bytes);
  // Drops the oldest bytes: 8000 held plus 500 new make 8500, so the first 308 go. The cut may
  // fall inside a UTF-8 character, which is why claude_exit_message decodes leniently.
  if (bytes_.size() > kStderrTailBytes) bytes_.erase(0, bytes_.size() - kStderrTailBytes);
}

// Gives a copy made under the lock, because the stderr thread may still be appending.
std::string StderrTail::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

// Starts no thread; claude_code_spawn attaches the stderr reader once the session, with its tail
// and stop token, exists.
ClaudeSession::ClaudeSession(rt::Child child, rt::UniqueFd input, rt::LineReader output,
                             std::string model)
    : child(std::move(child)), input(std::move(input)), output(std::move(output)),
      model(std::move(model)) {}

// Runs before the members are destroyed, so the thread is told to stop before its task goes.
// Waiting for the pipe to end instead could take long if another process still holds it open.
ClaudeSession::~ClaudeSession() { stderr_stop.cancel(); }

fs::path claude_working_folder(const ClaudeCodeSetup& setup, std::string_view key) {
  // The key must have passed is_session_key: an absolute path would replace the scratch folder
  // here and ".." would climb out of it, and claude_code_spawn deletes whatever this names.
  return setup.scratch_folder / key;
}

std::expected<std::unique_ptr<ClaudeSession>, std::string> claude_code_spawn(
    const ClaudeCodeSetup& setup, const engine::TurnRequest& request, const rt::CancelToken& token) {
  const fs::path folder = claude_working_folder(setup, request.session_key);
  std::error_code error;
  // remove_all never follows a link: a link planted in the scratch folder is removed itself.
  fs::remove_all(folder, error);
  if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(couldnt_clear_message(folder, error));
  fs::create_directories(folder, error);
  if (error) return std::unexpected(couldnt_create_message(folder, error));

  rt::SpawnOptions options;
  options.program = setup.executable;
  options.args = claude_code_args(request.system, request.model);
  options.environment = agent_environment(setup.context.environment, setup.context.login_path,
                                          kClaudeRemovedVariables);
  options.working_dir = folder;
  options.stdin_mode = rt::Stdio::Pipe;
  options.stdout_mode = rt::Stdio::Pipe;
  options.stderr_mode = rt::Stdio::Pipe;
  auto child = rt::spawn_child(options);
  // Clears the folder just created, so a failed start leaves none behind. A failure of that
  // removal is ignored, since the start error is the one to show.
  auto fail_start = [&](std::string_view reason) {
    fs::remove_all(folder, error);
    return std::unexpected(couldnt_start_message(setup.executable, reason));
  };
  if (!child) return fail_start(child.error().to_string());
  rt::UniqueFd input = child->take_stdin();
  rt::UniqueFd output = child->take_stdout();
  rt::UniqueFd errors = child->take_stderr();
  if (!input || !output || !errors) return fail_start(kPipeMissing);
  // Only the parent's end: the child reads its standard input the ordinary, blocking way.
  ::fcntl(input.get(), F_SETFL, ::fcntl(input.get(), F_GETFL) | O_NONBLOCK);

  auto session = std::make_unique<ClaudeSession>(
      std::move(*child), std::move(input), rt::LineReader(std::move(output), setup.limits.max_line_bytes),
      request.model);
  // Must come before the first write: a child blocked on a full stderr pipe might stop reading its
  // input, and the write would then wait on it.
  start_stderr_reader(*session, std::move(errors));
  (void)claude_code_send_input(*session, model::render_cli_prompt(request.turns), token);
  return session;
}

// An error can leave part of a line in the pipe, after which another message would be joined to
// it. So open_child discards a kept session whose write failed.
std::expected<void, model::IoError> claude_code_send_input(ClaudeSession& session,
                                                           std::string_view text,
                                                           const rt::CancelToken& token) {
  const std::string line = claude_input_line(text);
  std::string_view rest = line;
  while (!rest.empty()) {
    if (token.cancelled()) {
      return std::unexpected(model::IoError::custom(model::IoErrorKind::Interrupted, std::string(kWriteCancelled)));
    }
    const ssize_t count = ::write(session.input.get(), rest.data(), rest.size());
    if (count > 0) {
      // A pipe may take only part of the line: if it accepts 65536 of 100000 bytes, the loop goes
      // on with the other 34464.
      rest.remove_prefix(static_cast<std::size_t>(count));
    } else if (count == 0) {
      return std::unexpected(model::IoError::custom(model::IoErrorKind::Other, std::string(kWriteZero)));
    } else if (errno == EAGAIN) {
      // The result is not needed: after room, a timeout or a cancellation the loop checks the
      // token first and then tries the write again.
      poll_with_token(session.input.get(), POLLOUT, token);
    } else if (errno != EINTR) {
      // EINTR alone is retried at once; other errors end the write.
      return std::unexpected(model::IoError::from_errno(errno));
    }
  }
  return {};
}

// The session must not be null. The wait follows only a kill that reported success, so it does not
// hang on a child left running; the session is destroyed on return, which also stops its stderr
// thread.
void reap_claude_session(std::unique_ptr<ClaudeSession> session) {
  if (session->child.kill()) (void)session->child.wait();
}

std::string claude_exit_status_text(rt::Child& child, std::chrono::milliseconds wait) {
  // The fresh token is never cancelled, so only the child's end, a failure or the deadline stops
  // this wait.
  auto status = child.wait_until(rt::Clock::now() + wait, rt::CancelToken(), kExitPollInterval);
  // Covers both a failed wait and a child still running at the deadline.
  if (!status || !*status) return "code unknown";
  if ((*status)->code) return fmt::format("code {}", *(*status)->code);
  return "killed by a signal";
}

std::string claude_exit_message(ClaudeSession& session, std::string_view status,
                                std::chrono::milliseconds wait) {
  // The thread may miss the deadline, for instance when another process keeps the pipe open; the
  // message then uses what the tail holds by now.
  if (session.stderr_reader) (void)session.stderr_reader->join_for(wait);
  const std::string tail = text::decode_utf8_lossy(session.tail->bytes());
  // Trimming comes first so that trailing blank lines do not use up the 500 characters. The result
  // is a view into `tail`, which must stay alive until the message is formatted.
  const std::string_view shown = text::last_scalars(text::trim(tail), kExitTailScalars);
  if (shown.empty()) return fmt::format("Claude Code exited ({})", status);
  return fmt::format("Claude Code exited ({}): {}", status, shown);
}

}  // namespace ramifex::providers
