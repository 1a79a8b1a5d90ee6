#pragma once
// The reply source behind "codex:…" references: one shared `codex app-server`, started on
// demand through the provider's launcher, answers every reply; a finished reply's Codex thread
// is kept per session key so the next reply of the conversation sends only what is new.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/provider.hpp"
#include "core/model/turn.hpp"
#include "core/providers/codex_connection.hpp"
#include "core/providers/codex_home.hpp"

namespace ramifex::providers {

inline constexpr std::string_view kCodexName = "Codex";
inline constexpr auto kCodexStartLimit = std::chrono::seconds(15);

// "Codex didn't respond within {} s of starting. Try again; if it keeps happening, check that
//  codex app-server  runs in Terminal."
std::string codex_start_timeout_text(std::chrono::seconds limit);

// Why an operation that watched a token gave nothing: the sentence to show, or none when the
// token was cancelled first.
using CodexFailure = std::optional<std::string>;
// A request's failure as such: its text, or none when the token was cancelled. A request
// without a deadline never times out.
CodexFailure codex_failure(const CodexRequestError& error);

// The Codex thread of a session key's last finished reply.
struct CodexThread {
  std::string thread_id;
  std::string model;
  std::vector<model::Turn> turns;  // the reply's request turns and its answer
  std::uint64_t connection_number = 0;
};

class CodexProvider : public engine::Provider, public std::enable_shared_from_this<CodexProvider> {
 public:
  // `client_version` is the running application's version, sent in "initialize".
  CodexProvider(std::filesystem::path scratch_folder, std::shared_ptr<CodexLauncher> launcher,
                std::string client_version, std::chrono::seconds start_limit = kCodexStartLimit);
  // Stops a connection still in the slot without waiting for anything: the last reference may
  // be dropped on a reply's thread.
  ~CodexProvider() override;

  bool counts_usage() const override { return false; }
  engine::ReplyBody start_reply(engine::TurnRequest request, engine::ReplySender sender,
                                rt::CancelToken token) override;

  const std::filesystem::path& scratch_folder() const { return scratch_folder_; }

  // The busy marks of session keys with a reply running; false when the key has one already.
  bool mark_busy(const std::string& session_key);
  void clear_busy(const std::string& session_key);
  bool busy(const std::string& session_key);
  // The kept thread of a session key, taken out of the provider.
  std::optional<CodexThread> take_kept_thread(const std::string& session_key);
  void keep_thread(const std::string& session_key, CodexThread thread);
  bool has_kept_thread(const std::string& session_key);

 private:
  friend std::shared_ptr<CodexConnection> codex_live_connection(CodexProvider&);
  friend std::expected<std::shared_ptr<CodexConnection>, CodexFailure> codex_connection(CodexProvider&,
                                                                                        const rt::CancelToken&);
  friend void codex_stop(CodexProvider&);

  // Taken across one start; a start that is abandoned while waiting simply withdraws.
  bool lock_start(const rt::CancelToken& token);
  void unlock_start();

  const std::filesystem::path scratch_folder_;
  const std::shared_ptr<CodexLauncher> launcher_;
  const std::string client_version_;
  const std::chrono::seconds start_limit_;

  std::mutex slot_mutex_;
  std::shared_ptr<CodexConnection> slot_;

  std::mutex start_mutex_;
  std::condition_variable start_released_;
  bool starting_ = false;

  std::atomic<std::uint64_t> connection_counter_{0};

  std::mutex kept_mutex_;
  std::map<std::string, CodexThread> kept_threads_;

  std::mutex busy_mutex_;
  std::set<std::string> busy_keys_;
};

// The connection in the slot while it is still usable, else none; the slot is not changed.
std::shared_ptr<CodexConnection> codex_live_connection(CodexProvider& provider);
// The live connection, or a new app-server started, initialised and put into the slot. At most
// one start runs at a time; a start that fails or is abandoned is undone.
std::expected<std::shared_ptr<CodexConnection>, CodexFailure> codex_connection(CodexProvider& provider,
                                                                               const rt::CancelToken& token);
// Stops the connection with "Codex was stopped" and discards the kept threads with their
// folders. Running replies see their subscription end.
void codex_stop(CodexProvider& provider);

// One reply: sends its events itself; the error is the text to send as the reply's error
// (none after a cancellation, or when the events already said everything).
std::optional<std::string> codex_stream_turn(const std::shared_ptr<CodexProvider>& provider,
                                             const engine::TurnRequest& request, const engine::ReplySender& sender,
                                             const rt::CancelToken& token);

}  // namespace ramifex::providers
