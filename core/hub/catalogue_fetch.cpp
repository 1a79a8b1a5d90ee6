#include "core/hub/catalogue_fetch.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/providers/http_reply.hpp"
#include "core/providers/provider_errors.hpp"
#include "core/text/utf8.hpp"

namespace ramifex::hub {
namespace {

using providers::HttpEnd;

// Collects one response on the client's I/O thread for a caller that waits with a deadline.
class BodyCollector final : public providers::HttpSink {
 public:
  void on_head(int status) override {
    std::lock_guard lock(mutex_);
    status_ = status;
    limit_ = status == 200 ? kMaxModelListBytes : providers::kMaxErrorBodyBytes;
  }

  bool on_body(std::string_view bytes) override {
    std::lock_guard lock(mutex_);
    const std::size_t room = limit_ - body_.size();
    body_.append(bytes.substr(0, room));
    // A body that fills its bound is taken as longer than it.
    overlong_ = body_.size() >= limit_;
    return !overlong_;
  }

  void on_end(HttpEnd end) override {
    std::lock_guard lock(mutex_);
    end_ = std::move(end);
    ended_.notify_all();
  }

  // The transfer's end, or none when the deadline passed first.
  std::optional<HttpEnd> wait_end(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    ended_.wait_until(lock, deadline, [&] { return end_.has_value(); });
    return end_;
  }

  // Read only after the end.
  std::optional<int> status() const { return status_; }
  const std::string& body() const { return body_; }
  bool overlong() const { return overlong_; }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  std::optional<int> status_;
  std::size_t limit_ = 0;
  std::string body_;
  bool overlong_ = false;
  std::optional<HttpEnd> end_;
};

CatalogueError masked(std::string message, std::optional<int> status, std::string_view key) {
  std::optional<std::uint16_t> code;
  if (status) code = static_cast<std::uint16_t>(*status);
  return CatalogueError{providers::mask_key(message, key), code};
}

}  // namespace

std::expected<ModelListBody, CatalogueError> fetch_model_list_body(
    providers::HttpRequest request, std::string_view provider_name, std::string_view key,
    std::chrono::steady_clock::time_point deadline) {
  auto collector = std::make_shared<BodyCollector>();
  auto transfer = providers::init_http_client()->start(std::move(request), collector);
  if (!transfer) return std::unexpected(masked(transfer.error(), std::nullopt, key));

  std::optional<HttpEnd> end = collector->wait_end(deadline);
  if (!end) {
    transfer->cancel();
    return std::unexpected(masked(std::string(kNoAnswerReason), std::nullopt, key));
  }
  const std::optional<int> status = collector->status();
  if (!status) return std::unexpected(masked(end->error, std::nullopt, key));
  // A 200 whose body broke off is a failed read; an error body cut at its bound is still
  // the service's answer.
  if (end->kind == HttpEnd::Kind::Failed || end->kind == HttpEnd::Kind::Cancelled) {
    return std::unexpected(masked(end->error, status, key));
  }
  if (*status != 200) {
    const std::string body = text::decode_utf8_lossy(collector->body());
    return std::unexpected(masked(providers::http_error_message(provider_name, *status, body), status, key));
  }
  return ModelListBody{text::decode_utf8_lossy(collector->body()), collector->overlong()};
}

}  // namespace ramifex::hub
