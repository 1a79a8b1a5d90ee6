#pragma once
// The Claude Code provider's shared state: the table of kept children by session key, with a
// busy marker while a reply owns a key's child, the owner numbers that keep a late store or
// release from touching a newer reply's entry, and the sweeper that ends idle children.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/providers/claude_code.hpp"
#include "core/providers/claude_code_child.hpp"
#include "core/rt/cancel_token.hpp"
#include "core/rt/ordered_mutex.hpp"

namespace ramifex::providers {

// Before a reply puts its busy marker, idle entries are evicted while the table holds this many.
inline constexpr std::size_t kClaudeSessionLimit = 6;
// Nothing is ever locked under the table.
inline constexpr int kClaudeSessionsLockRank = 10'000;

using ClaudeClock = std::chrono::steady_clock;

struct SessionEntry {
  std::unique_ptr<ClaudeSession> session;  // none while busy: the reply holds the child
  ClaudeClock::time_point last_used;
  rt::CancelToken stop_token;  // the reply's; cancelled to stop it from outside
  std::uint64_t owner = 0;

  bool busy() const { return session == nullptr; }
};

using SessionTable = std::unordered_map<std::string, SessionEntry>;

struct ClaudeCodeState {
  explicit ClaudeCodeState(ClaudeCodeSetup setup) : setup(std::move(setup)) {}
  // Ends the sweeper's wait; never joins it, as the last reference may go on its thread.
  ~ClaudeCodeState() { sweeper_stop.cancel(); }
  ClaudeCodeState(const ClaudeCodeState&) = delete;
  ClaudeCodeState& operator=(const ClaudeCodeState&) = delete;

  const ClaudeCodeSetup setup;
  rt::OrderedMutex table_mutex{kClaudeSessionsLockRank, "claude sessions"};
  SessionTable sessions;
  std::atomic<std::uint64_t> reply_counter{0};
  std::atomic<bool> sweeper_started{false};
  rt::CancelToken sweeper_stop;
};

// A key's entry as taken out for a new reply.
struct TakenSession {
  std::unique_ptr<ClaudeSession> session;  // none when the key had no kept child
};

// Removes the key's idle entry for a new reply; none when a reply of that key is running.
std::optional<TakenSession> take_claude_session(ClaudeCodeState& state, std::string_view key);

// Evicts the oldest idle entries while the table is full, then puts the busy marker.
void put_busy_marker(ClaudeCodeState& state, const std::string& key, std::uint64_t owner,
                     const rt::CancelToken& stop_token);

// Removes the key's entry if `owner` still owns it.
void release_claude_session(ClaudeCodeState& state, std::string_view key, std::uint64_t owner);

// Keeps the session idle under the key if `owner` still owns the entry; otherwise it is
// dropped (its child killed).
void store_claude_session(ClaudeCodeState& state, std::string_view key, std::uint64_t owner,
                          std::unique_ptr<ClaudeSession> session);

// For an entry already out of the table: stops its reply, or kills its idle child, and
// removes the key's working folder. Never waits.
void stop_claude_session(const ClaudeCodeState& state, std::string_view key, SessionEntry entry);

// Every entry out of the table, then stopped.
void drain_claude_sessions(ClaudeCodeState& state);

// Starts the sweeper on the first call for this state: every period (keep-alive / 4, within
// 10 ms ... 60 s, the first at once) it stops the entries idle for longer than the keep-alive.
void start_claude_sweeper(const std::shared_ptr<ClaudeCodeState>& state);

// Key -> busy, for looking at the table from outside.
std::map<std::string, bool> claude_session_keys(ClaudeCodeState& state);

}  // namespace ramifex::providers
