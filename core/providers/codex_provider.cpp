/*
 * Starts one app-server connection on demand, shares it through a slot and keeps the per-session
 * records of busy keys and kept threads. A caller looks in the slot, takes the start lock, looks
 * again, then launches and initialises a server, and only a fully initialised connection reaches
 * the slot. The slot, the start flag, the kept threads and the busy keys each have their own
 * mutex, and no function here takes two of them at once.
 */
#include "core/providers/codex_provider.hpp"

#include <fmt/format.h>

#include "core/rt/wait.hpp"

namespace ramifex::providers {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kClientName = "ramifex";
constexpr std::string_view kClientTitle = "Ramifex";

// The nested pairs become objects: {"clientInfo": {"name": "ramifex", "title": "Ramifex",
// "version": ...}}.
json client_info(const std::string& version) {
  return json{{"clientInfo", {{"name", kClientName}, {"title", kClientTitle}, {"version", version}}}};
}

// A connection built but not yet in the slot: unless committed, it is stopped when the start
// ends, so its app-server never outlives a failed or abandoned start.
class UnfinishedStart {
 public:
  explicit UnfinishedStart(std::shared_ptr<CodexConnection> connection) : connection_(std::move(connection)) {}
  UnfinishedStart(const UnfinishedStart&) = delete;
  UnfinishedStart& operator=(const UnfinishedStart&) = delete;
  ~UnfinishedStart() {
    if (connection_) fail_pending_requests(*connection_, kCodexDidntFinishStarting);
  }
  // Dropping the reference leaves the destructor nothing to stop.
  void commit() { connection_.reset(); }

 private:
  std::shared_ptr<CodexConnection> connection_;
};

}  // namespace

std::string codex_start_timeout_text(std::chrono::seconds limit) {
  return fmt::format(
      "Codex didn't respond within {} s of starting. Try again; if it keeps happening, check that  codex "
      "app-server  runs in Terminal.",
      limit.count());
}

CodexFailure codex_failure(const CodexRequestError& error) {
  if (error.kind == CodexRequestError::Kind::Cancelled) return std::nullopt;
  return error.text;
}

CodexProvider::CodexProvider(fs::path scratch_folder, std::shared_ptr<CodexLauncher> launcher,
                             std::string client_version, std::chrono::seconds start_limit)
    : scratch_folder_(std::move(scratch_folder)), launcher_(std::move(launcher)),
      client_version_(std::move(client_version)), start_limit_(start_limit) {}

CodexProvider::~CodexProvider() {
  // Kept threads go without their folders; only an explicit stop removes those.
  if (slot_) fail_pending_requests(*slot_, kCodexStopped);
}

// What is held across a start is the `starting_` flag, not the mutex, so waiters can still be
// woken by their token. After false the caller holds nothing and must not call `unlock_start`.
bool CodexProvider::lock_start(const rt::CancelToken& token) {
  rt::CancelRegistration wake;
  std::unique_lock lock(start_mutex_);
  rt::wait_until(lock, start_released_, rt::kNoDeadline, &token, wake, [&] { return !starting_; });
  if (token.cancelled() || starting_) return false;
  starting_ = true;
  return true;
}

void CodexProvider::unlock_start() {
  {
    std::lock_guard lock(start_mutex_);
    starting_ = false;
  }
  start_released_.notify_one();
}

bool CodexProvider::mark_busy(const std::string& session_key) {
  std::lock_guard lock(busy_mutex_);
  // Test and mark are one step under the lock, so of two replies racing for a key only one gets
  // true.
  return busy_keys_.insert(session_key).second;
}

void CodexProvider::clear_busy(const std::string& session_key) {
  std::lock_guard lock(busy_mutex_);
  busy_keys_.erase(session_key);
}

bool CodexProvider::busy(const std::string& session_key) {
  std::lock_guard lock(busy_mutex_);
  return busy_keys_.contains(session_key);
}

std::optional<CodexThread> CodexProvider::take_kept_thread(const std::string& session_key) {
  std::lock_guard lock(kept_mutex_);
  auto found = kept_threads_.find(session_key);
  if (found == kept_threads_.end()) return std::nullopt;
  // Moved out first, since erasing destroys the map's entry.
  CodexThread thread = std::move(found->second);
  kept_threads_.erase(found);
  return thread;
}

void CodexProvider::keep_thread(const std::string& session_key, CodexThread thread) {
  std::lock_guard lock(kept_mutex_);
  // Replaces an older thread of the same key, which a plain insert would leave in place.
  kept_threads_.insert_or_assign(session_key, std::move(thread));
}

bool CodexProvider::has_kept_thread(const std::string& session_key) {
  std::lock_guard lock(kept_mutex_);
  return kept_threads_.contains(session_key);
}

engine::ReplyBody CodexProvider::start_reply(engine::TurnRequest request, engine::ReplySender sender,
                                             rt::CancelToken token) {
  // The reply holds a reference that keeps the provider alive while it runs; `shared_from_this`
  // requires the provider to be owned by a shared pointer already.
  return [self = shared_from_this(), request = std::move(request), sender = std::move(sender),
          token = std::move(token)]() mutable {
    if (auto error = codex_stream_turn(self, request, sender, token)) {
      sender.send(engine::StreamEvent{engine::StreamEvent::Error{std::move(*error)}});
    }
    sender.release();
  };
}

std::shared_ptr<CodexConnection> codex_live_connection(CodexProvider& provider) {
  std::lock_guard lock(provider.slot_mutex_);
  // The caller gets its own reference, so its connection object stays valid even if the slot is
  // replaced or emptied meanwhile.
  if (provider.slot_ && codex_connection_usable(*provider.slot_)) return provider.slot_;
  return nullptr;
}

std::expected<std::shared_ptr<CodexConnection>, CodexFailure> codex_connection(CodexProvider& provider,
                                                                               const rt::CancelToken& token) {
  if (auto live = codex_live_connection(provider)) return live;
  if (!provider.lock_start(token)) return std::unexpected(std::nullopt);
  // Releases the start on every return below. Being declared before `unfinished`, it is destroyed
  // after it, so a failed connection is stopped before the next start may begin.
  struct StartLock {
    CodexProvider& provider;
    ~StartLock() { provider.unlock_start(); }
  } start_lock{provider};
  // Someone else may have started one while this start waited for the lock.
  if (auto live = codex_live_connection(provider)) return live;

  // The launcher takes no token, so a cancellation during this blocking call is noticed only
  // afterwards, and then wins over a launch error.
  auto server = provider.launcher_->prepare_codex_home();
  // A released app-server is killed, so an abandoned start leaves nothing running.
  if (token.cancelled()) return std::unexpected(std::nullopt);
  if (!server) return std::unexpected(std::move(server.error()));
  auto connection = codex_start_io(provider.connection_counter_.fetch_add(1), std::move(*server));
  UnfinishedStart unfinished(connection);

  // The limit covers only the "initialize" request; the time spent preparing the folder and
  // launching is not counted.
  const auto deadline = rt::Clock::now() + provider.start_limit_;
  auto initialized = codex_request(connection, "initialize", client_info(provider.client_version_), token, deadline);
  if (!initialized) {
    if (initialized.error().kind == CodexRequestError::Kind::TimedOut) {
      return std::unexpected(codex_start_timeout_text(provider.start_limit_));
    }
    return std::unexpected(codex_failure(initialized.error()));
  }
  codex_send_notification(*connection, "initialized");
  // Declared outside the block so that the old connection's reference is dropped after the slot's
  // mutex is released.
  std::shared_ptr<CodexConnection> replaced;
  {
    std::lock_guard lock(provider.slot_mutex_);
    replaced = std::exchange(provider.slot_, connection);
  }
  unfinished.commit();
  return connection;
}

void codex_stop(CodexProvider& provider) {
  std::shared_ptr<CodexConnection> connection;
  {
    // Emptied under the lock but stopped outside it; later callers find no connection and start a
    // new one.
    std::lock_guard lock(provider.slot_mutex_);
    connection.swap(provider.slot_);
  }
  if (connection) fail_pending_requests(*connection, kCodexStopped);
  std::map<std::string, CodexThread> kept;
  {
    std::lock_guard lock(provider.kept_mutex_);
    kept.swap(provider.kept_threads_);
  }
  // Session keys hold only letters, digits, "-" and "_", so each folder lies inside the scratch
  // folder.
  for (const auto& [session_key, thread] : kept) {
    // With an error code a folder that can't be removed doesn't throw, and the remaining ones are
    // still tried.
    std::error_code ignored;
    fs::remove_all(provider.scratch_folder_ / "codex" / session_key, ignored);
  }
}

}  // namespace ramifex::providers
