#pragma once
// Ramifex's side of one running `codex app-server`: JSON-RPC 2.0 over its standard input and
// output. A writer thread feeds the app-server from a queue of lines; a reader thread answers
// waiting requests by id, hands each notification to the subscription of its Codex thread and
// refuses every request the app-server sends on its own. A connection closes once, with the
// text every later waiter is given.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/providers/codex_home.hpp"
#include "core/rt/cancel_token.hpp"
#include "core/rt/channel.hpp"
#include "core/rt/oneshot.hpp"

namespace ramifex::providers {

inline constexpr std::string_view kCodexStopped = "Codex was stopped";
inline constexpr std::string_view kCodexDidntFinishStarting = "Codex didn't finish starting";
inline constexpr std::string_view kCodexExited = "Codex exited";
inline constexpr std::string_view kCodexExitedUnexpectedly = "Codex exited unexpectedly";
// "Codex exited: {}" with the end of what the app-server wrote to its standard error.
std::string codex_exited_text(std::string_view stderr_tail);
// "Codex error: {}" with an error value that carries no message, as compact JSON.
std::string codex_error_value_text(const nlohmann::json& error);

// A line without a line feed is not let grow beyond this; the reader then stops as on a
// read error.
inline constexpr std::size_t kCodexMaxLineBytes = std::size_t{16} << 20;

using CodexReply = std::expected<nlohmann::json, std::string>;

class CodexConnection;

// Why a request gave no result.
struct CodexRequestError {
  enum class Kind {
    Failed,     // the app-server answered with an error, or the connection closed: `text`
    TimedOut,   // the caller's deadline passed first
    Cancelled,  // the caller's token was cancelled first
  };
  Kind kind = Kind::Failed;
  std::string text;
  bool operator==(const CodexRequestError&) const = default;
};

// A request on its way; waiting for it is the caller's choice.
class CodexPendingRequest {
 public:
  // The result, or why there is none. The token is looked at before a waiting answer.
  std::expected<nlohmann::json, CodexRequestError> wait(const rt::CancelToken& token,
                                                        rt::Clock::time_point deadline = rt::kNoDeadline) const;

 private:
  friend CodexPendingRequest codex_send_request(const std::shared_ptr<CodexConnection>&, std::string_view,
                                                const nlohmann::json&);
  CodexPendingRequest(std::shared_ptr<CodexConnection> connection, rt::OneshotReceiver<CodexReply> reply)
      : connection_(std::move(connection)), reply_(std::move(reply)) {}

  std::shared_ptr<CodexConnection> connection_;
  rt::OneshotReceiver<CodexReply> reply_;
};

// The notifications of one Codex thread. Dropping it unregisters the thread.
class CodexSubscription {
 public:
  CodexSubscription(CodexSubscription&&) noexcept = default;
  CodexSubscription& operator=(CodexSubscription&&) = delete;
  ~CodexSubscription();

  // The next notification; Closed once the connection closed (or a newer subscription of the
  // same thread took over) and everything queued was read.
  std::expected<nlohmann::json, rt::RecvError> next(rt::Clock::time_point deadline, const rt::CancelToken& stop);

 private:
  friend std::expected<CodexSubscription, std::string> subscribe_codex_thread(
      const std::shared_ptr<CodexConnection>&, std::string_view);
  CodexSubscription(std::string thread_id, std::uint64_t serial, std::shared_ptr<CodexConnection> connection,
                    rt::Receiver<std::string> receiver)
      : thread_id_(std::move(thread_id)), serial_(serial), connection_(std::move(connection)),
        receiver_(std::move(receiver)) {}

  std::string thread_id_;
  std::uint64_t serial_;
  std::shared_ptr<CodexConnection> connection_;
  // Lines as the reader checked them, each ending in a line feed, several to an item; built
  // into values only by whoever reads them.
  rt::Receiver<std::string> receiver_;
  std::string unread_;
  std::size_t unread_from_ = 0;
};

class CodexConnection {
 public:
  std::uint64_t number() const { return number_; }
  // Set by the reader as soon as it stops reading.
  bool closed() const { return closed_.load(); }

  CodexConnection(std::uint64_t number, rt::Sender<std::string> lines, std::shared_ptr<CodexStderrTail> tail,
                  rt::Child child);

 private:
  friend std::shared_ptr<CodexConnection> codex_start_io(std::uint64_t, CodexAppServer);
  friend CodexPendingRequest codex_send_request(const std::shared_ptr<CodexConnection>&, std::string_view,
                                                const nlohmann::json&);
  friend void send_codex_line(CodexConnection&, std::string line);
  friend std::expected<CodexSubscription, std::string> subscribe_codex_thread(
      const std::shared_ptr<CodexConnection>&, std::string_view);
  friend class CodexSubscription;
  friend std::string codex_closing_text(const CodexConnection&);
  friend void record_codex_closing(CodexConnection&, std::string_view);
  friend void fail_pending_requests(CodexConnection&, std::string_view);
  friend bool codex_connection_usable(const CodexConnection&);
  friend struct CodexConnectionAccess;  // the reader and writer threads

  struct Subscriber {
    std::uint64_t serial;
    rt::Sender<std::string> sender;
    std::string unsent;  // the reader's, while it hands over one read's lines
  };

  const std::uint64_t number_;
  const rt::Sender<std::string> lines_;
  const std::shared_ptr<CodexStderrTail> stderr_tail_;
  const rt::CancelToken stop_;
  std::atomic<std::uint64_t> next_request_id_{1};
  std::atomic<std::uint64_t> next_subscription_serial_{1};
  std::atomic<bool> closed_{false};

  // The connection mutex: the closing text, the waiting requests and the subscriptions
  // change together, so nothing registers after the close unseen.
  mutable std::mutex mutex_;
  std::optional<std::string> closing_text_;
  std::map<std::uint64_t, rt::OneshotSender<CodexReply>> pending_;
  std::map<std::string, Subscriber, std::less<>> subscriptions_;

  // Never held together with the connection mutex.
  std::mutex child_mutex_;
  std::optional<rt::Child> child_;
};

// Starts the writer and the reader over a started app-server; waits for nothing.
std::shared_ptr<CodexConnection> codex_start_io(std::uint64_t number, CodexAppServer server);

// Queues the request; on a closed connection it fails at once and nothing is written.
CodexPendingRequest codex_send_request(const std::shared_ptr<CodexConnection>& connection,
                                       std::string_view method, const nlohmann::json& params);
// Sends and waits. A caller that stops waiting leaves the request to be answered into the void.
std::expected<nlohmann::json, CodexRequestError> codex_request(
    const std::shared_ptr<CodexConnection>& connection, std::string_view method, const nlohmann::json& params,
    const rt::CancelToken& token, rt::Clock::time_point deadline = rt::kNoDeadline);
void codex_send_notification(CodexConnection& connection, std::string_view method);
// Queues one line (a line feed is added); dropped without an error once the writer has ended.
void send_codex_line(CodexConnection& connection, std::string line);

// Fails with the closing text on a closed connection. A second subscription of the same thread
// ends the first.
std::expected<CodexSubscription, std::string> subscribe_codex_thread(
    const std::shared_ptr<CodexConnection>& connection, std::string_view thread_id);

// The recorded closing text, or "Codex exited".
std::string codex_closing_text(const CodexConnection& connection);
// The first closing text wins; every waiting request fails with it and every subscription ends.
void record_codex_closing(CodexConnection& connection, std::string_view text);
// Closes with `text`, stops both threads and kills the app-server without waiting for it.
void fail_pending_requests(CodexConnection& connection, std::string_view text);
// Still reading and no closing text recorded.
bool codex_connection_usable(const CodexConnection& connection);

}  // namespace ramifex::providers
