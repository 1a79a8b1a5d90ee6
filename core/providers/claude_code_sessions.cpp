/*
 * Lends kept children to replies and ends those nobody comes back for. A reply takes its key's
 * idle entry, puts a busy marker under its own owner number, and at its end either stores the
 * child again or releases the marker. Both check that number under the table's lock, so a reply
 * whose marker was replaced or drained changes nothing. Eviction, the sweeper and draining all end
 * an entry through the same stop function.
 */
#include "core/providers/claude_code_sessions.hpp"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "core/rt/task.hpp"

namespace ramifex::providers {

namespace {

constexpr auto kMinSweepPeriod = std::chrono::milliseconds(10);
constexpr auto kMaxSweepPeriod = std::chrono::milliseconds(std::chrono::seconds(60));

using KeyedEntries = std::vector<std::pair<std::string, SessionEntry>>;

// With the table locked: the idle entry with the oldest last use (the first met on a tie).
SessionTable::iterator oldest_idle(SessionTable& sessions) {
  auto oldest = sessions.end();
  for (auto it = sessions.begin(); it != sessions.end(); ++it) {
    if (it->second.busy()) continue;
    if (oldest == sessions.end() || it->second.last_used < oldest->second.last_used) oldest = it;
  }
  // This is end() when the table is empty or every entry is busy.
  return oldest;
}

// With the table locked: the idle entries that have waited longer than the keep-alive.
KeyedEntries collect_expired(ClaudeCodeState& state) {
  KeyedEntries expired;
  const auto now = ClaudeClock::now();
  for (auto it = state.sessions.begin(); it != state.sessions.end();) {
    if (!it->second.busy() && now - it->second.last_used > state.setup.limits.keep_alive) {
      // Extracting invalidates iterators to that element, so `it` steps on before the node leaves
      // the table.
      auto node = state.sessions.extract(it++);
      expired.emplace_back(std::move(node.key()), std::move(node.mapped()));
    } else {
      ++it;
    }
  }
  return expired;
}

void sweep(const std::weak_ptr<ClaudeCodeState>& weak, rt::CancelToken stop,
           std::chrono::milliseconds period) {
  while (true) {
    // The strong reference lasts for one pass; held through the wait, it would keep the state
    // alive and the sweeper with it.
    std::shared_ptr<ClaudeCodeState> state = weak.lock();
    if (!state) return;
    KeyedEntries expired;
    {
      std::lock_guard lock(state->table_mutex);
      // Stopping deletes folders on disk, so entries are moved out under the lock and stopped
      // after it is released.
      expired = collect_expired(*state);
    }
    for (auto& [key, entry] : expired) stop_claude_session(*state, key, std::move(entry));
    // The state may end here, on this thread: its destructor cancels `stop`.
    state.reset();
    if (stop.wait_for(period)) return;
  }
}

}  // namespace

// A busy key gives none; a key without an entry gives a TakenSession whose session is null.
std::optional<TakenSession> take_claude_session(ClaudeCodeState& state, std::string_view key) {
  std::optional<SessionEntry> entry;
  {
    std::lock_guard lock(state.table_mutex);
    auto it = state.sessions.find(std::string(key));
    if (it != state.sessions.end()) {
      if (it->second.busy()) return std::nullopt;
      entry = std::move(it->second);
      state.sessions.erase(it);
    }
  }
  return TakenSession{entry ? std::move(entry->session) : nullptr};
}

void put_busy_marker(ClaudeCodeState& state, const std::string& key, std::uint64_t owner,
                     const rt::CancelToken& stop_token) {
  std::lock_guard lock(state.table_mutex);
  // The limit is soft, as busy entries stay: with six entries, one of them idle, that one goes and
  // a new key makes six again; with six busy ones the loop breaks and a new key makes seven.
  while (state.sessions.size() >= kClaudeSessionLimit) {
    auto oldest = oldest_idle(state.sessions);
    if (oldest == state.sessions.end()) break;
    auto node = state.sessions.extract(oldest);
    stop_claude_session(state, node.key(), std::move(node.mapped()));
  }
  state.sessions.insert_or_assign(key, SessionEntry{nullptr, ClaudeClock::now(), stop_token, owner});
}

void release_claude_session(ClaudeCodeState& state, std::string_view key, std::uint64_t owner) {
  // Declared before the lock, so the entry is destroyed after the unlock. A store leaves the owner
  // number in place, so a release after it would drop the kept child.
  std::optional<SessionEntry> released;
  std::lock_guard lock(state.table_mutex);
  auto it = state.sessions.find(std::string(key));
  if (it == state.sessions.end() || it->second.owner != owner) return;
  released = std::move(it->second);
  state.sessions.erase(it);
}

void store_claude_session(ClaudeCodeState& state, std::string_view key, std::uint64_t owner,
                          std::unique_ptr<ClaudeSession> session) {
  std::lock_guard lock(state.table_mutex);
  auto it = state.sessions.find(std::string(key));
  if (it == state.sessions.end() || it->second.owner != owner) return;  // dropped: killed
  std::swap(it->second.session, session);
  it->second.last_used = ClaudeClock::now();
}

// A busy entry has a null session, so only the cancel matters for it; the reset ends an idle one's
// child. A folder that can't be removed raises no error.
void stop_claude_session(const ClaudeCodeState& state, std::string_view key, SessionEntry entry) {
  entry.stop_token.cancel();
  entry.session.reset();
  std::error_code ignored;
  std::filesystem::remove_all(claude_working_folder(state.setup, key), ignored);
}

void drain_claude_sessions(ClaudeCodeState& state) {
  SessionTable drained;
  {
    std::lock_guard lock(state.table_mutex);
    drained.swap(state.sessions);
  }
  for (auto& [key, entry] : drained) stop_claude_session(state, key, std::move(entry));
}

void start_claude_sweeper(const std::shared_ptr<ClaudeCodeState>& state) {
  if (state->sweeper_started.exchange(true)) return;
  // A keep-alive of 2 minutes gives 30 s; 20 ms gives 5 ms, raised to 10 ms; 10 minutes gives 150
  // s, cut to 60 s.
  const auto period = std::clamp(state->setup.limits.keep_alive / 4,
                                 std::chrono::milliseconds(kMinSweepPeriod), kMaxSweepPeriod);
  // The handle is dropped: the sweeper ends by itself with the state.
  rt::spawn("claude-sweeper", [weak = std::weak_ptr(state), stop = state->sweeper_stop, period] {
    sweep(weak, stop, period);
  });
}

std::map<std::string, bool> claude_session_keys(ClaudeCodeState& state) {
  std::map<std::string, bool> keys;
  std::lock_guard lock(state.table_mutex);
  for (const auto& [key, entry] : state.sessions) keys.emplace(key, entry.busy());
  return keys;
}

}  // namespace ramifex::providers
