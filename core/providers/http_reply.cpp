#include "core/providers/http_reply.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/providers/provider_errors.hpp"
#include "core/providers/sse.hpp"
#include "core/text/utf8.hpp"

namespace ramifex::providers {
namespace {

using engine::StreamEvent;

// How the reading of a 2xx body ended.
enum class ReaderEnd { Running, Finished, Ended, Failed, Cancelled };

// The meeting point of the client's I/O thread, which decodes the body into reply events,
// and the reply's own thread, which forwards them to the engine. The queue between them is
// unbounded, so the network is never held up by a slow reader of the reply channel.
class ReplyPump final : public HttpSink {
 public:
  explicit ReplyPump(ReplyEventHandler handler) : handler_(std::move(handler)) {}

  void on_head(int status) override {
    success_ = status >= 200 && status <= 299;
    std::lock_guard lock(mutex_);
    status_ = status;
    changed_.notify_all();
  }

  bool on_body(std::string_view bytes) override {
    if (!success_) {
      std::size_t room = kMaxErrorBodyBytes - error_body_.size();
      error_body_.append(bytes.substr(0, room));
      return error_body_.size() < kMaxErrorBodyBytes;
    }
    std::vector<StreamEvent> events;
    bool finished = false;
    for (const SseEvent& event : sse_take_lines(decoder_, bytes)) {
      nlohmann::json value = nlohmann::json::parse(event.data, nullptr, /*allow_exceptions=*/false);
      if (value.is_discarded()) continue;
      std::optional<StreamEvent> reply_event = handler_(value);
      if (!reply_event) continue;
      finished = reply_event->finishes();
      events.push_back(std::move(*reply_event));
      if (finished) break;  // nothing after a finishing event is read
    }
    bool broken = !finished && decoder_.overflowed;
    if (events.empty() && !finished && !broken) return true;
    std::lock_guard lock(mutex_);
    for (StreamEvent& event : events) queue_.push_back(std::move(event));
    if (finished) reader_end_ = ReaderEnd::Finished;
    if (broken) reader_end_ = ReaderEnd::Failed;
    changed_.notify_all();
    return !finished && !broken;
  }

  void on_end(HttpEnd end) override {
    std::lock_guard lock(mutex_);
    end_ = std::move(end);
    if (reader_end_ == ReaderEnd::Running) {
      switch (end_->kind) {
        case HttpEnd::Kind::Cancelled: reader_end_ = ReaderEnd::Cancelled; break;
        case HttpEnd::Kind::Failed: reader_end_ = ReaderEnd::Failed; break;
        case HttpEnd::Kind::Complete:
        case HttpEnd::Kind::Stopped: reader_end_ = ReaderEnd::Ended; break;
      }
    }
    changed_.notify_all();
  }

  // Waits for the response's status, or for the end of a transfer that never got one.
  std::optional<int> wait_status() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return status_ || end_; });
    return status_;
  }

  HttpEnd wait_end() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return end_.has_value(); });
    return *end_;
  }

  // The body of a failed status; read only after wait_end.
  const std::string& error_body() const { return error_body_; }

  // Waits for events or the reader's end and takes what is queued.
  ReaderEnd take(std::deque<StreamEvent>& out) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !queue_.empty() || reader_end_ != ReaderEnd::Running; });
    out.swap(queue_);
    return reader_end_;
  }

 private:
  // I/O thread only.
  ReplyEventHandler handler_;
  SseDecoder decoder_;
  bool success_ = false;
  std::string error_body_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<int> status_;
  std::optional<HttpEnd> end_;
  std::deque<StreamEvent> queue_;
  ReaderEnd reader_end_ = ReaderEnd::Running;
};

}  // namespace

void send_stream_error(engine::ReplySender sender, std::string text) {
  (void)sender.send(StreamEvent{StreamEvent::Error{std::move(text)}});
}

void stream_http_reply(ReplyStream reply) {
  const std::string_view name = reply.provider;
  const std::string& key = reply.api_key;
  if (reply.token.cancelled()) return;
  std::shared_ptr<HttpClient> client = init_http_client();
  auto pump = std::make_shared<ReplyPump>(std::move(reply.handler));
  auto transfer = client->start(std::move(reply.request), pump);
  if (!transfer) {
    send_stream_error(std::move(reply.sender), mask_key(prefix_with_provider(name, transfer.error()), key));
    return;
  }
  rt::CancelRegistration watch = reply.token.on_cancel([t = *transfer] { t.cancel(); });

  std::optional<int> status = pump->wait_status();
  if (!status) {
    HttpEnd end = pump->wait_end();
    if (end.kind == HttpEnd::Kind::Cancelled || reply.token.cancelled()) return;
    send_stream_error(std::move(reply.sender), mask_key(prefix_with_provider(name, end.error), key));
    return;
  }
  if (*status < 200 || *status > 299) {
    HttpEnd end = pump->wait_end();
    if (end.kind == HttpEnd::Kind::Cancelled || reply.token.cancelled()) return;
    std::string body = end.kind == HttpEnd::Kind::Failed ? std::string() : text::decode_utf8_lossy(pump->error_body());
    send_stream_error(std::move(reply.sender),
                      mask_key(http_error_message(name, *status, body, reply.forbidden), key));
    return;
  }

  // Forward everything the reader queued, also after a cancellation.
  ReaderEnd end = ReaderEnd::Running;
  std::deque<StreamEvent> batch;
  while (end == ReaderEnd::Running) {
    end = pump->take(batch);
    for (StreamEvent& event : batch) {
      if (auto* error = std::get_if<StreamEvent::Error>(&event.value)) {
        error->message = prefix_with_provider(name, mask_key(error->message, key));
      }
      (void)reply.sender.send(std::move(event));
    }
    batch.clear();
  }
  if ((end == ReaderEnd::Ended || end == ReaderEnd::Failed) && !reply.token.cancelled()) {
    send_stream_error(std::move(reply.sender), mask_key(connection_dropped_message(name), key));
  }
  reply.sender.release();  // closes the channel for the engine
}

}  // namespace ramifex::providers
