#pragma once
// The Claude Code provider: "claude-code:{model}" threads answered by the user's own `claude`
// program, one child process per conversation that stays alive between messages so that a
// follow-up sends only the new turn. The hub builds one provider per located program and
// calls stop_claude_sessions when the application quits or restarts.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>

#include "core/engine/provider.hpp"
#include "core/providers/cli_run.hpp"

namespace ramifex::providers {

// How long things may take; tests shorten them.
struct ClaudeCodeLimits {
  std::chrono::milliseconds keep_alive = std::chrono::seconds(900);  // idle life of a child
  std::chrono::milliseconds exit_wait = std::chrono::seconds(2);     // after its output ended
  std::chrono::milliseconds stderr_wait = std::chrono::seconds(1);   // for the rest of stderr
  std::size_t max_line_bytes = std::size_t{16} << 20;                // one output line
};

struct ClaudeCodeSetup {
  std::filesystem::path executable;      // the `claude` program
  std::filesystem::path scratch_folder;  // "cli-scratch": one working folder per session key
  CliContext context;                    // the children's base environment and login PATH
  ClaudeCodeLimits limits;
};

struct ClaudeCodeState;

class ClaudeCodeProvider final : public engine::Provider {
 public:
  explicit ClaudeCodeProvider(ClaudeCodeSetup setup);

  // Its replies are paid by the user's own plan, not counted against the thread.
  bool counts_usage() const override { return false; }
  engine::ReplyBody start_reply(engine::TurnRequest request, engine::ReplySender sender,
                                rt::CancelToken token) override;

  ClaudeCodeState& state() const { return *state_; }

 private:
  std::shared_ptr<ClaudeCodeState> state_;
};

// Ends every kept child and every running reply ("Claude Code was stopped"); replies that
// start afterwards are not affected. Never waits for a child.
void stop_claude_sessions(ClaudeCodeProvider& provider);

}  // namespace ramifex::providers
