#pragma once
// Starting `codex app-server` on Ramifex's own Codex settings folder ("codex-home"): a fixed
// configuration, no project instructions and a link to the user's sign-in, so the app-server
// runs signed in as the user while nothing else of the user's Codex set-up reaches it. The
// user's own Codex folder is never written.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/providers/cli_run.hpp"
#include "core/rt/child_process.hpp"
#include "core/rt/unique_fd.hpp"

namespace ramifex::providers {

// Exactly these 28 lines (530 bytes), replaced on every start and never read back.
inline constexpr std::string_view kCodexConfigToml =
    "web_search = \"live\"\n"
    "project_doc_max_bytes = 0\n"
    "approval_policy = \"never\"\n"
    "sandbox_mode = \"read-only\"\n"
    "\n"
    "[history]\n"
    "persistence = \"none\"\n"
    "\n"
    "[features]\n"
    "plugins = false\n"
    "apps = false\n"
    "shell_tool = false\n"
    "unified_exec = false\n"
    "multi_agent = false\n"
    "goals = false\n"
    "hooks = false\n"
    "memories = false\n"
    "image_generation = false\n"
    "browser_use = false\n"
    "computer_use = false\n"
    "in_app_browser = false\n"
    "skill_search = false\n"
    "tool_suggest = false\n"
    "sleep_tool = false\n"
    "view_image = false\n"
    "shell_snapshot = false\n"
    "workspace_dependencies = false\n"
    "realtime_conversation = false\n";

// Variables that would take the app-server off the user's sign-in or to another service.
inline constexpr std::string_view kCodexAppServerRemovedVariables[] = {
    "OPENAI_API_KEY", "CODEX_API_KEY", "OPENAI_BASE_URL"};
inline constexpr std::string_view kCodexHomeVariable = "CODEX_HOME";

inline constexpr std::size_t kCodexStderrTailBytes = 8192;

// The last 8192 bytes the app-server wrote to its standard error, for the text a connection
// closes with.
class CodexStderrTail {
 public:
  void append(std::string_view piece);
  std::string bytes() const;

 private:
  mutable std::mutex mutex_;
  std::string bytes_;
};

// A running `codex app-server` with its three pipes; releasing it kills the program.
struct CodexAppServer {
  rt::Child child;
  rt::UniqueFd input;
  rt::UniqueFd output;
  std::shared_ptr<CodexStderrTail> stderr_tail;  // already being filled
};

// How a Codex provider starts its app-server. Shared by reference count; tests give their own.
class CodexLauncher {
 public:
  virtual ~CodexLauncher() = default;
  // Blocking: the folder's file-system work and the program start, on the calling thread.
  // The error is the sentence to show, unchanged.
  virtual std::expected<CodexAppServer, std::string> prepare_codex_home() = 0;
};

struct CodexHomePaths {
  std::filesystem::path program;          // the Codex program
  std::filesystem::path settings_folder;  // Ramifex's "codex-home"
  std::filesystem::path user_folder;      // the user's own Codex folder, where "auth.json" lives
  std::filesystem::path working_folder;   // "cli-scratch"/"codex"
};

// "Couldn't prepare Ramifex's Codex settings in {}: {}"
std::string codex_prepare_failed(const std::filesystem::path& settings_folder, std::string_view reason);
// "Couldn't start Codex at {}: {}. Is it installed?"
std::string codex_start_failed(const std::filesystem::path& program, std::string_view reason);
// "Ramifex's Codex settings folder {} is your own Codex folder; Ramifex won't change it"
std::string codex_own_folder_reason(const std::filesystem::path& settings_folder);
inline constexpr std::string_view kChildPipeMissing = "child pipe missing";

// Repairs the settings folder (reporting each repair on standard error) and starts the
// app-server in the working folder with CODEX_HOME, the login-shell PATH and without the
// removed variables.
std::expected<CodexAppServer, std::string> prepare_codex_home(const CodexHomePaths& paths,
                                                              const CliContext& context);

// Starts the task that keeps the tail of `pipe` in `tail` until the pipe ends.
void codex_stderr_tail(rt::UniqueFd pipe, std::shared_ptr<CodexStderrTail> tail);

class DefaultCodexLauncher : public CodexLauncher {
 public:
  DefaultCodexLauncher(CodexHomePaths paths, CliContext context)
      : paths_(std::move(paths)), context_(std::move(context)) {}
  std::expected<CodexAppServer, std::string> prepare_codex_home() override {
    return providers::prepare_codex_home(paths_, context_);
  }

 private:
  const CodexHomePaths paths_;
  const CliContext context_;
};

}  // namespace ramifex::providers
