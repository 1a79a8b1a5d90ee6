/*
 * Turns calls into queued lines, and incoming lines into answers and notifications. A request
 * parks a one-shot sender under a fresh id in `pending_` and then queues its line, which the
 * writer thread passes to the app-server's input. The reader thread matches each response to its
 * id, or appends a notification to the text of its thread's subscriber, which `next` later splits
 * and parses. The connection mutex guards the closing text, the waiting requests and the
 * subscriptions. Once reading ends, for whatever reason, the reader thread also ends the child and
 * records the closing text, which fails whatever still waits.
 */
#include "core/providers/codex_connection.hpp"

#include <poll.h>

#include <cerrno>
#include <array>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/providers/codex_wire.hpp"
#include "core/providers/event_fields.hpp"
#include "core/providers/wire_body.hpp"
#include "core/rt/line_reader.hpp"
#include "core/rt/task.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::providers {

namespace {

using nlohmann::json;

// Counted in Unicode scalars, not bytes, so the quoted end of standard error never starts inside a
// character.
constexpr std::size_t kClosingTailScalars = 500;
// How long an app-server whose output is no longer read may take to exit by itself before it is
// killed.
constexpr auto kExitGrace = std::chrono::seconds(2);
// Lets the standard-error task take in the app-server's last words.
constexpr auto kStderrSettle = std::chrono::milliseconds(100);

}  // namespace

// What the reader and writer threads do with a connection.
struct CodexConnectionAccess {
  static void write_lines(rt::CancelToken stop, rt::Receiver<std::string> lines, rt::UniqueFd input) {
    while (true) {
      auto line = lines.recv_until(rt::kNoDeadline, stop);
      // The token is looked at even when a line did arrive, so lines still queued at cancellation
      // are dropped, not written.
      if (stop.cancelled() || !line) return;
      // EPIPE once the app-server has gone (SIGPIPE is ignored by the application).
      if (!input.write_all(*line)) return;
    }
  }

  // The notifications of one read, handed to their subscribers together: views of the lines in
  // the reader's buffer (valid until its next read) and their thread ids in one text.
  struct Notifications {
    // The id is kept as an offset because `thread_ids` may move in memory while it grows. Ids "t1"
    // and "t22" are stored as "t1t22" with (0, 2) and (2, 3).
    struct Line {
      std::size_t thread_id_begin;
      std::size_t thread_id_size;
      std::string_view line;
    };
    std::string thread_ids;
    std::vector<Line> lines;
  };

  // Notifications are only collected here, unparsed; a response or a request is parsed and handled
  // at once. Lines the scanner gives no route for, and notifications without a thread id, are
  // dropped.
  static void route(CodexConnection& connection, CodexLineScanner& scanner, std::string_view line,
                    Notifications& notifications) {
    std::optional<CodexLineRoute> route = scanner.scan(line);
    if (!route) return;
    if (route->kind == CodexLineKind::Notification) {
      if (!route->thread_id) return;
      // The size of `thread_ids` is where this id will begin, so it has to be read before the
      // append below.
      notifications.lines.push_back({notifications.thread_ids.size(), route->thread_id->size(), line});
      notifications.thread_ids.append(*route->thread_id);
      return;
    }
    // What came before a response or a request is seen first.
    deliver(connection, notifications);
    const json value = json::parse(line, nullptr, false);
    if (route->kind == CodexLineKind::ServerRequest) {
      send_codex_line(connection, codex_refusal_line(value["id"]));
    } else {
      answer(connection, value);
    }
  }

  // One lock of the connection and, per subscriber, one text of lines and one wake-up: waking a
  // subscriber and allocating cost more than a line.
  static void deliver(CodexConnection& connection, Notifications& notifications) {
    // Runs before each response or request as well as after each read, so it often has nothing to
    // do and then skips the lock.
    if (notifications.lines.empty()) return;
    std::vector<CodexConnection::Subscriber*> woken;
    {
      // Sending on an unbounded channel never waits, so it happens under the lock.
      std::lock_guard lock(connection.mutex_);
      for (const Notifications::Line& line : notifications.lines) {
        const std::string_view thread_id =
            std::string_view(notifications.thread_ids).substr(line.thread_id_begin, line.thread_id_size);
        auto found = connection.subscriptions_.find(thread_id);
        // Nobody subscribes to this thread, so its notification is dropped.
        if (found == connection.subscriptions_.end()) continue;
        CodexConnection::Subscriber& subscriber = found->second;
        // An empty `unsent` marks the subscriber's first line in this batch, so each is listed
        // once: lines for A, B, A wake A and B, with two lines in A's text. The exchange below
        // empties `unsent` again, which the next batch relies on. The pointers stay good because
        // map nodes don't move and the lock is held throughout.
        if (subscriber.unsent.empty()) woken.push_back(&subscriber);
        subscriber.unsent.append(line.line).push_back('\n');
      }
      for (CodexConnection::Subscriber* subscriber : woken) {
        (void)subscriber->sender.send(std::exchange(subscriber->unsent, {}));
      }
    }
    // Cleared even if no subscriber matched, because the line views die with the reader's next
    // fill.
    notifications.lines.clear();
    notifications.thread_ids.clear();
  }

  // The slot leaves `pending_` under the lock and is answered after it, so a waiter never wakes
  // into a held mutex. A second response with the same id, or one arriving after the close emptied
  // the map, finds no slot and is ignored.
  static void answer(CodexConnection& connection, const json& response) {
    const std::optional<std::uint64_t> id = codex_response_id(response);
    if (!id) return;
    std::optional<rt::OneshotSender<CodexReply>> slot;
    {
      std::lock_guard lock(connection.mutex_);
      auto found = connection.pending_.find(*id);
      if (found == connection.pending_.end()) return;
      slot.emplace(std::move(found->second));
      connection.pending_.erase(found);
    }
    // An error member wins over a result. Its message is used when there is one, otherwise the
    // whole value as text.
    if (const auto error = response.find("error"); error != response.end()) {
      const auto message = string_at(*error, {"message"});
      slot->send(std::unexpected(message ? codex_error_message(*message) : codex_error_value_text(*error)));
    } else if (const auto result = response.find("result"); result != response.end()) {
      slot->send(*result);
    } else {
      // A response with neither member still answers its waiter, with a null result.
      slot->send(json(nullptr));
    }
  }

  // Polls the output together with the token's event descriptor, so cancelling wakes a reader that
  // would otherwise sit waiting for output.
  static void read_lines(const std::shared_ptr<CodexConnection>& connection, rt::UniqueFd output) {
    rt::LineReader reader(std::move(output), kCodexMaxLineBytes);
    auto stop_fd = connection->stop_.event_fd();
    // poll ignores a negative descriptor, so -1 leaves the second entry inert when the token has
    // no event descriptor.
    std::array<pollfd, 2> fds{{{reader.fd(), POLLIN, 0}, {stop_fd ? *stop_fd : -1, POLLIN, 0}}};
    CodexLineScanner scanner;
    Notifications notifications;
    while (true) {
      const int ready = ::poll(fds.data(), fds.size(), -1);
      if (ready < 0) {
        // A signal interrupted the wait; nothing was lost, so it polls again.
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0 || connection->stop_.cancelled()) return;
      // Beyond the cap a line ends the reading as a read error does.
      if (!reader.fill()) return;
      while (auto line = reader.next_line()) route(*connection, scanner, *line, notifications);
      // Has to come before the next fill, since the collected lines are views into the buffer that
      // fill reuses.
      deliver(*connection, notifications);
    }
  }

  // The order matters. `closed_` is set first, so the connection stops counting as usable while
  // the child may still take its grace period. The closing text comes last, when the
  // standard-error tail has had time to fill. A text recorded earlier by `fail_pending_requests`
  // stays in place.
  static void close_after_reading(CodexConnection& connection) {
    connection.closed_.store(true);
    std::optional<rt::Child> child;
    {
      std::lock_guard lock(connection.child_mutex_);
      // Taking the child out lets the wait below run without `child_mutex_`, so
      // `fail_pending_requests` is not held up for the whole grace period.
      child.swap(connection.child_);
    }
    if (child) {
      auto status = child->wait_until(rt::Clock::now() + kExitGrace, rt::CancelToken());
      if (!status || !*status) child->kill();
      // An unreaped child is handed to the process-wide reaper when dropped.
      child.reset();
      std::this_thread::sleep_for(kStderrSettle);
    }
    record_codex_closing(connection, codex_exited_text(connection.stderr_tail_->bytes()));
  }
};

CodexConnection::CodexConnection(std::uint64_t number, rt::Sender<std::string> lines,
                                 std::shared_ptr<CodexStderrTail> tail, rt::Child child)
    : number_(number), lines_(std::move(lines)), stderr_tail_(std::move(tail)), child_(std::move(child)) {}

// An item from the channel may hold several lines, which are given out one call at a time. The
// deadline and the token matter only when a new item has to be received; lines already here are
// returned without looking at either.
std::expected<json, rt::RecvError> CodexSubscription::next(rt::Clock::time_point deadline,
                                                           const rt::CancelToken& stop) {
  if (unread_from_ == unread_.size()) {
    auto lines = receiver_.recv_until(deadline, stop);
    if (!lines) return std::unexpected(lines.error());
    unread_ = std::move(*lines);
    unread_from_ = 0;
  }
  // With "a\nbc\n" the first call takes "a" and moves to 2, the second takes "bc" and moves to 5,
  // which equals the size, so the third receives again. The search always finds a line feed
  // because `deliver` ends every line with one.
  const std::size_t end = unread_.find('\n', unread_from_);
  const std::string_view line = std::string_view(unread_).substr(unread_from_, end - unread_from_);
  unread_from_ = end + 1;
  // The reader has checked the line.
  return json::parse(line, nullptr, false);
}

CodexSubscription::~CodexSubscription() {
  // A moved-from subscription has no connection and must not unregister the thread its successor
  // now holds.
  if (!connection_) return;
  std::lock_guard lock(connection_->mutex_);
  auto found = connection_->subscriptions_.find(thread_id_);
  // A newer subscription of the same thread keeps its entry.
  if (found != connection_->subscriptions_.end() && found->second.serial == serial_) {
    connection_->subscriptions_.erase(found);
  }
}

std::expected<json, CodexRequestError> CodexPendingRequest::wait(const rt::CancelToken& token,
                                                                 rt::Clock::time_point deadline) const {
  auto reply = reply_.wait_until(deadline, token);
  // Checked before the reply, so a cancelled caller gets Cancelled even if an answer came in at
  // the same moment.
  if (token.cancelled()) return std::unexpected(CodexRequestError{CodexRequestError::Kind::Cancelled, {}});
  if (reply) {
    if (*reply) return std::move(**reply);
    return std::unexpected(CodexRequestError{CodexRequestError::Kind::Failed, std::move(reply->error())});
  }
  if (reply.error() == rt::RecvError::TimedOut) {
    return std::unexpected(CodexRequestError{CodexRequestError::Kind::TimedOut, {}});
  }
  return std::unexpected(CodexRequestError{CodexRequestError::Kind::Failed, codex_closing_text(*connection_)});
}

// The tail is cut by bytes and may begin in the middle of a character, hence the lossy decoding.
// Output of nothing but white space counts as none and gives the text without a colon.
std::string codex_exited_text(std::string_view stderr_tail) {
  const std::string decoded = text::decode_utf8_lossy(stderr_tail);
  const std::string_view trimmed = text::trim(decoded);
  if (trimmed.empty()) return std::string(kCodexExitedUnexpectedly);
  return fmt::format("{}: {}", kCodexExited, text::last_scalars(trimmed, kClosingTailScalars));
}

std::string codex_error_value_text(const json& error) { return fmt::format("Codex error: {}", wire_json(error)); }

std::shared_ptr<CodexConnection> codex_start_io(std::uint64_t number, CodexAppServer server) {
  auto [sender, receiver] = rt::unbounded_channel<std::string>();
  auto connection = std::make_shared<CodexConnection>(number, std::move(sender), std::move(server.stderr_tail),
                                                      std::move(server.child));
  // The writer gets the token and the queue but not the connection, so it doesn't keep the
  // connection alive. The reader does hold it, because it works on the connection until the
  // closing is recorded.
  rt::spawn("codex-writer", [stop = connection->stop_, lines = std::move(receiver),
                             input = std::move(server.input)]() mutable {
    CodexConnectionAccess::write_lines(std::move(stop), std::move(lines), std::move(input));
  });
  rt::spawn("codex-reader", [connection, output = std::move(server.output)]() mutable {
    CodexConnectionAccess::read_lines(connection, std::move(output));
    CodexConnectionAccess::close_after_reading(*connection);
  });
  return connection;
}

CodexPendingRequest codex_send_request(const std::shared_ptr<CodexConnection>& connection,
                                       std::string_view method, const json& params) {
  auto [slot, reply] = rt::oneshot<CodexReply>();
  const std::uint64_t id = connection->next_request_id_.fetch_add(1);
  {
    std::unique_lock lock(connection->mutex_);
    // Checked under the same lock as the insertion below: a close either finds this slot and fails
    // it, or is seen here. Without that, a request could wait on a connection nobody reads.
    if (connection->closing_text_) {
      std::string text = *connection->closing_text_;
      lock.unlock();
      slot.send(std::unexpected(std::move(text)));
      return CodexPendingRequest(connection, std::move(reply));
    }
    // Registered before the line is queued; otherwise a quick response could find no slot and be
    // dropped by `answer`.
    connection->pending_.insert_or_assign(id, std::move(slot));
  }
  send_codex_line(*connection, codex_request_line(id, method, params));
  return CodexPendingRequest(connection, std::move(reply));
}

std::expected<json, CodexRequestError> codex_request(const std::shared_ptr<CodexConnection>& connection,
                                                     std::string_view method, const json& params,
                                                     const rt::CancelToken& token, rt::Clock::time_point deadline) {
  return codex_send_request(connection, method, params).wait(token, deadline);
}

void codex_send_notification(CodexConnection& connection, std::string_view method) {
  send_codex_line(connection, codex_notification_line(method));
}

void send_codex_line(CodexConnection& connection, std::string line) {
  line.push_back('\n');
  connection.lines_.send(std::move(line));
}

std::expected<CodexSubscription, std::string> subscribe_codex_thread(
    const std::shared_ptr<CodexConnection>& connection, std::string_view thread_id) {
  auto [sender, receiver] = rt::unbounded_channel<std::string>();
  // Tells two subscriptions of one thread apart, so destroying the older one leaves the newer
  // entry alone.
  const std::uint64_t serial = connection->next_subscription_serial_.fetch_add(1);
  std::optional<rt::Sender<std::string>> replaced;
  {
    std::lock_guard lock(connection->mutex_);
    if (connection->closing_text_) return std::unexpected(*connection->closing_text_);
    CodexConnection::Subscriber subscriber{serial, std::move(sender), {}};
    auto found = connection->subscriptions_.find(thread_id);
    if (found == connection->subscriptions_.end()) {
      connection->subscriptions_.emplace(std::string(thread_id), std::move(subscriber));
    } else {
      // The earlier subscriber's channel ends once drained, after the mutex is released.
      replaced.emplace(std::move(found->second.sender));
      found->second = std::move(subscriber);
    }
  }
  return CodexSubscription(std::string(thread_id), serial, connection, std::move(receiver));
}

// Takes the connection mutex, which is not recursive, so callers must not already hold it.
std::string codex_closing_text(const CodexConnection& connection) {
  std::lock_guard lock(connection.mutex_);
  return connection.closing_text_.value_or(std::string(kCodexExited));
}

// May run twice, first from `fail_pending_requests` and then from the reader as it ends. Swapping
// the maps out lets waiters be answered and senders be destroyed without the lock.
void record_codex_closing(CodexConnection& connection, std::string_view text) {
  std::map<std::uint64_t, rt::OneshotSender<CodexReply>> pending;
  std::map<std::string, CodexConnection::Subscriber, std::less<>> subscriptions;
  {
    std::lock_guard lock(connection.mutex_);
    if (!connection.closing_text_) connection.closing_text_.emplace(text);
    pending.swap(connection.pending_);
    subscriptions.swap(connection.subscriptions_);
  }
  // Read back instead of using `text`, since an earlier text may have won.
  const std::string closing = codex_closing_text(connection);
  for (auto& [id, slot] : pending) slot.send(std::unexpected(closing));
  // Dropping the senders ends each subscriber's channel once it is drained.
}

void fail_pending_requests(CodexConnection& connection, std::string_view text) {
  // Recorded before the cancel, or the reader could wake and put its own exit text in first.
  record_codex_closing(connection, text);
  connection.stop_.cancel();
  std::lock_guard lock(connection.child_mutex_);
  // Absent once the reader has taken the child; `close_after_reading` then sees to its end.
  if (connection.child_) connection.child_->kill();
}

bool codex_connection_usable(const CodexConnection& connection) {
  // Both checks are needed: the reader sets `closed_` before any exit text exists, while
  // `fail_pending_requests` records its text before the reader has stopped.
  if (connection.closed_.load()) return false;
  std::lock_guard lock(connection.mutex_);
  return !connection.closing_text_;
}

}  // namespace ramifex::providers
