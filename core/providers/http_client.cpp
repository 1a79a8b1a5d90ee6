/*
 * Runs HTTP requests through one curl multi handle on a thread of its own. Callers build a
 * transfer in start and queue it, or queue a cancel through HttpTransfer; both wake the thread,
 * which alone adds, drives and ends transfers. The mutex guards the command queue, the ids and the
 * stop flag, while the map of active transfers needs no lock because only that thread uses it. The
 * sink's callbacks run there too, with on_end as the last one.
 */
#include "core/providers/http_client.hpp"

#include <curl/curl.h>

#include <mutex>
#include <utility>

#include "core/providers/header_value.hpp"

namespace ramifex::providers {

// One request in flight. Built on the caller's thread, then owned by the I/O thread.
struct HttpClient::Transfer {
  std::uint64_t id = 0;
  CURL* easy = nullptr;
  HttpRequest request;  // kept alive: curl reads the URL and the body from it
  // Curl uses the list without copying it, so it must live as long as the easy handle.
  curl_slist* headers = nullptr;
  std::shared_ptr<HttpSink> sink;
  bool head_sent = false;
  bool stopped = false;  // the sink asked to stop
  bool broken = false;   // the sink threw
  // Curl writes its detailed error text here, so the buffer has to stay in place for the whole
  // transfer.
  char error[CURL_ERROR_SIZE] = {};

  Transfer() = default;
  // Curl holds pointers to this very object, and a copy would also free the handle twice.
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }

  void send_head() {
    if (head_sent) return;
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    // Set before the call, so a sink that throws is not given the head again.
    head_sent = true;
    sink->on_head(static_cast<int>(code));
  }

  // A blank line ends the headers of one response; interim (1xx) responses are passed over.
  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (!self->head_sent && (line == "\r\n" || line == "\n")) {
      long code = 0;
      curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &code);
      // A 103 is skipped and the head waits for the final status, such as 200.
      if (code >= 200) {
        try {
          self->send_head();
        } catch (...) {
          // An exception must not pass through curl's C code, so it is noted here and the 0 below
          // makes curl end the transfer.
          self->broken = true;
          return 0;
        }
      }
    }
    return size * count;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    try {
      // Makes sure the head comes before the first piece of body.
      self->send_head();
      if (self->sink->on_body(std::string_view(data, size * count))) return size * count;
      // Curl reports the same write error for a stop and for a throw; the two flags let run() tell
      // them apart.
      self->stopped = true;
    } catch (...) {
      self->broken = true;
    }
    return 0;  // anything short of the full count ends the transfer
  }
};

namespace {

void init_curl_once() {
  // Clients may be created on several threads, but the global set-up must run once and before any
  // handle exists.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string header_line(const HttpHeader& header) {
  // "name;" is curl's way to send a header with an empty value ("name:" would drop it).
  if (header.value.empty()) return header.name + ";";
  return header.name + ": " + header.value;
}

}  // namespace

void HttpTransfer::cancel() const {
  // Only queues the cancel; the sink hears of it later on the I/O thread. It does nothing if the
  // client is gone, or if the transfer has ended by then.
  if (auto client = client_.lock()) client->post({HttpClient::Command::Kind::Cancel, id_, nullptr});
}

std::shared_ptr<HttpClient> HttpClient::create(HttpLimits limits) {
  init_curl_once();
  // The client has to be owned by a shared_ptr, because start hands out weak_from_this.
  return std::shared_ptr<HttpClient>(new HttpClient(limits));
}

HttpClient::HttpClient(HttpLimits limits) : limits_(limits) {
  multi_ = curl_multi_init();
  // Started last, since run() reads multi_ at once.
  thread_ = std::thread([this] { run(); });
}

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(mutex_);
    // After this flag no command is queued. The wake-up cuts the poll short, and the join waits
    // until run() has ended every transfer; only then may the multi handle go.
    stopping_ = true;
  }
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
  thread_.join();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

std::expected<HttpTransfer, std::string> HttpClient::start(HttpRequest request,
                                                           std::shared_ptr<HttpSink> sink) {
  for (const HttpHeader& header : request.headers) {
    if (!is_sendable_header_value(header.value)) return std::unexpected(std::string(kUnsendableHeader));
  }
  auto transfer = std::make_unique<Transfer>();
  transfer->request = std::move(request);
  transfer->sink = std::move(sink);
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return std::unexpected(std::string("out of memory"));
  transfer->easy = easy;
  // Refers to the moved request inside the transfer, because curl keeps pointers into it beyond
  // this function.
  const HttpRequest& req = transfer->request;
  for (const HttpHeader& header : req.headers) {
    transfer->headers = curl_slist_append(transfer->headers, header_line(header).c_str());
  }
  if (req.method == "POST") {
    // No "Expect: 100-continue" round trip before the body.
    transfer->headers = curl_slist_append(transfer->headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // The body is not copied; its size is passed separately, so zero bytes in it do not cut it
    // short.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  } else if (req.method != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
  // A redirect is not followed; its 3xx status reaches the sink like any other.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals, which do not go well with several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Otherwise the blank line after a proxy's CONNECT headers could be taken in on_header for the
  // end of the response's head.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  // Lets run() get from a finished easy handle back to its transfer.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());

  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    // The sink gets no on_end in this case; the returned error is the only report.
    if (stopping_) return std::unexpected(std::string("the HTTP client has shut down"));
    id = next_id_++;
    transfer->id = id;
    // The caller learns the id only after this push, so a cancel always stands behind its start in
    // the queue.
    commands_.push_back({Command::Kind::Start, id, std::move(transfer)});
  }
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
  return HttpTransfer(weak_from_this(), id);
}

void HttpClient::post(Command command) {
  {
    std::lock_guard lock(mutex_);
    // Dropping the command is harmless, as run() cancels whatever is left when it stops.
    if (stopping_) return;
    commands_.push_back(std::move(command));
  }
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void HttpClient::add(std::unique_ptr<Transfer> transfer) {
  auto* multi = static_cast<CURLM*>(multi_);
  if (curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
    // The transfer never enters active_, so its end is reported here and it is freed on return.
    transfer->sink->on_end({HttpEnd::Kind::Failed, "couldn't start the request"});
    return;
  }
  std::uint64_t id = transfer->id;
  active_.emplace(id, std::move(transfer));
}

void HttpClient::finish(std::uint64_t id, HttpEnd end) {
  auto it = active_.find(id);
  if (it == active_.end()) return;  // ended already
  // Taken out of the map first, so a second end for the same id finds nothing. The handle must
  // leave the multi handle before the transfer's destructor cleans it up.
  std::unique_ptr<Transfer> transfer = std::move(it->second);
  active_.erase(it);
  curl_multi_remove_handle(static_cast<CURLM*>(multi_), transfer->easy);
  try {
    transfer->sink->on_end(std::move(end));
  } catch (...) {
    // The sink's own fault; the transfer is over either way.
  }
}

void HttpClient::run() {
  auto* multi = static_cast<CURLM*>(multi_);
  for (;;) {
    std::vector<Command> batch;
    bool stop = false;
    {
      std::lock_guard lock(mutex_);
      // Swapping under the lock lets the commands run without it, so a sink may call start or
      // cancel from a callback without a deadlock.
      batch.swap(commands_);
      stop = stopping_;
    }
    for (Command& command : batch) {
      if (command.kind == Command::Kind::Cancel) {
        finish(command.id, {HttpEnd::Kind::Cancelled, {}});
      } else if (stop) {
        // This transfer was queued but never added, so finish would not find it.
        command.transfer->sink->on_end({HttpEnd::Kind::Cancelled, {}});
      } else {
        add(std::move(command.transfer));
      }
    }
    if (stop) {
      while (!active_.empty()) finish(active_.begin()->first, {HttpEnd::Kind::Cancelled, {}});
      return;
    }

    int running = 0;
    // The header and body callbacks run inside this call.
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* transfer = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
      CURLcode result = message->data.result;
      HttpEnd end;
      // The flags come before the result, because curl reports an error for a stopped or broken
      // transfer too.
      if (transfer->stopped) {
        end.kind = HttpEnd::Kind::Stopped;
      } else if (transfer->broken) {
        end = {HttpEnd::Kind::Failed, "the response could not be handled"};
      } else if (result == CURLE_OK) {
        try {
          // Covers a response whose head has not gone out yet, so that it precedes on_end.
          transfer->send_head();
        } catch (...) {
        }
        end.kind = HttpEnd::Kind::Complete;
      } else {
        // Curl's buffer holds the more exact text; if it is empty, the general text for the code
        // is used.
        std::string error = transfer->error[0] != '\0' ? transfer->error : curl_easy_strerror(result);
        end = {HttpEnd::Kind::Failed, std::move(error)};
      }
      // Frees the transfer and its handle, so neither it nor the message may be used afterwards.
      finish(transfer->id, std::move(end));
    }
    // Waits for network activity for at most 1000 ms; a queued command ends the wait early through
    // curl_multi_wakeup.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
}

std::shared_ptr<HttpClient> init_http_client() {
  // Created on the first call, even with several threads calling at once, and then shared by all
  // callers.
  static const std::shared_ptr<HttpClient> client = HttpClient::create();
  return client;
}

}  // namespace ramifex::providers
