#pragma once
// One child process of the `claude` program: started in the session key's own working folder
// with a fixed argument list and a cleaned environment, fed one JSON user message per line,
// its standard error's last bytes kept for error texts, and ended with SIGKILL.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/provider.hpp"
#include "core/model/io_error.hpp"
#include "core/model/turn.hpp"
#include "core/providers/claude_code.hpp"
#include "core/rt/cancel_token.hpp"
#include "core/rt/child_process.hpp"
#include "core/rt/line_reader.hpp"
#include "core/rt/task.hpp"

namespace ramifex::providers {

inline constexpr std::size_t kStderrTailBytes = 8192;
inline constexpr std::size_t kStderrReadBytes = 4096;

// How often a wait looks again when a cancellation token has no event descriptor to poll.
inline constexpr int kFallbackPollMs = 50;
// Linux refuses a single argument longer than this (MAX_ARG_STRLEN).
inline constexpr std::size_t kMaxArgumentBytes = std::size_t{128} << 10;

// Unknown Claude Code model "{}"
std::string unknown_claude_model_message(std::string_view model);

// A model id is handed to the program as an argument of its own; one from a shared canvas
// must never read as an option. Non-empty, not starting with "-", and only ASCII letters,
// digits and . _ - : [ ].
bool is_claude_model_id(std::string_view model);

// The 21 arguments of a reply child.
std::vector<std::string> claude_code_args(std::string_view system_prompt, std::string_view model);

// {"type":"user","message":{"role":"user","content":TEXT}} and a line feed.
std::string claude_input_line(std::string_view text);

// The last kStderrTailBytes a child wrote to its standard error.
class StderrTail {
 public:
  void append(std::string_view bytes);
  std::string bytes() const;

 private:
  mutable std::mutex mutex_;
  std::string bytes_;
};

// A running child and what belongs to it. Dropping it kills the child (reaped in the
// background) and stops its stderr thread; it never waits.
struct ClaudeSession {
  ClaudeSession(rt::Child child, rt::UniqueFd input, rt::LineReader output, std::string model);
  ~ClaudeSession();
  ClaudeSession(const ClaudeSession&) = delete;
  ClaudeSession& operator=(const ClaudeSession&) = delete;

  rt::Child child;
  rt::UniqueFd input;  // non-blocking, so a write can give way to a cancellation
  rt::LineReader output;
  std::string model;
  std::vector<model::Turn> sent_turns;  // what the child has seen; empty until a reply is kept
  std::shared_ptr<StderrTail> tail = std::make_shared<StderrTail>();
  rt::CancelToken stderr_stop;
  std::optional<rt::Task<void>> stderr_reader;
};

// The working folder of a session key.
std::filesystem::path claude_working_folder(const ClaudeCodeSetup& setup, std::string_view key);

// Empties the key's working folder, starts the child in it and writes the whole conversation
// as its first message. A first write that fails (or that `token` ends) is ignored: the reply
// then meets the end of the child's output. Errors are the sentences shown to the user.
std::expected<std::unique_ptr<ClaudeSession>, std::string> claude_code_spawn(
    const ClaudeCodeSetup& setup, const engine::TurnRequest& request, const rt::CancelToken& token);

// Writes one user message. A child that stops reading cannot hold the caller: the write gives
// up (Interrupted) once `token` is cancelled.
std::expected<void, model::IoError> claude_code_send_input(ClaudeSession& session,
                                                           std::string_view text,
                                                           const rt::CancelToken& token);

// Kills the child unless it has exited, waits for its end, and drops the session.
void reap_claude_session(std::unique_ptr<ClaudeSession> session);

// "code {}", "killed by a signal" or "code unknown": how the child ended within `wait`.
std::string claude_exit_status_text(rt::Child& child, std::chrono::milliseconds wait);

// After the output ended: waits up to `wait` for the stderr thread and gives the error text,
// "Claude Code exited ({}): {}" with the last 500 characters of the trimmed tail, or
// "Claude Code exited ({})" when the tail is empty.
std::string claude_exit_message(ClaudeSession& session, std::string_view status,
                                std::chrono::milliseconds wait);

}  // namespace ramifex::providers
