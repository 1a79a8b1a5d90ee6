#pragma once
// The process-wide HTTP client of the providers: one libcurl multi handle driven by one I/O
// thread. Responses are handed to a sink on that thread as they arrive, and cancelling a
// transfer wakes the loop, so a cancelled reply lets go of its connection at once.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ramifex::providers {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<HttpHeader> headers;  // sent in this order
  std::string body;                 // sent with POST
};

struct HttpLimits {
  // Name lookup, connection, proxy tunnel and TLS together. Nothing else is limited: a reply
  // may stream for as long as the service keeps the connection open.
  std::chrono::milliseconds connect{15'000};
};

// How a transfer ended, as its sink hears it.
struct HttpEnd {
  enum class Kind {
    Complete,   // the whole response arrived
    Stopped,    // the sink asked to stop reading
    Failed,     // no response, or the body broke off
    Cancelled,  // HttpTransfer::cancel, or the client shut down
  };
  Kind kind = Kind::Complete;
  std::string error;  // Failed: the client's description, which never holds the URL
};

// Receives one transfer's response on the client's I/O thread: on_head once the status line
// and headers of the final response are in, on_body per piece of the body, on_end exactly
// once. Calls for one transfer never overlap. They must not block, and a sink must not hold
// the last reference to the client.
class HttpSink {
 public:
  virtual ~HttpSink() = default;
  virtual void on_head(int status) = 0;
  // False stops reading; the transfer then ends as Stopped and its connection is closed.
  virtual bool on_body(std::string_view bytes) = 0;
  virtual void on_end(HttpEnd end) = 0;
};

class HttpClient;

// A started transfer.
class HttpTransfer {
 public:
  HttpTransfer(std::weak_ptr<HttpClient> client, std::uint64_t id)
      : client_(std::move(client)), id_(id) {}
  // Ends the transfer and closes its connection; the sink hears on_end(Cancelled) unless the
  // transfer had ended already. Only posts a note to the I/O thread, so a cancellation
  // token's callback may call it.
  void cancel() const;

 private:
  std::weak_ptr<HttpClient> client_;
  std::uint64_t id_;
};

// The text of a request refused before sending because a header value holds a control
// character; the caller adds its provider prefix.
inline constexpr std::string_view kUnsendableHeader =
    "a header value contains a character that can't be sent";

class HttpClient : public std::enable_shared_from_this<HttpClient> {
 public:
  static std::shared_ptr<HttpClient> create(HttpLimits limits = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts the request; kUnsendableHeader (nothing sent) when a header value cannot be sent.
  std::expected<HttpTransfer, std::string> start(HttpRequest request,
                                                 std::shared_ptr<HttpSink> sink);

 private:
  struct Transfer;
  struct Command {
    enum class Kind { Start, Cancel } kind;
    std::uint64_t id = 0;
    std::unique_ptr<Transfer> transfer;  // Start only
  };
  friend class HttpTransfer;

  explicit HttpClient(HttpLimits limits);
  void post(Command command);
  void run();
  void add(std::unique_ptr<Transfer> transfer);
  void finish(std::uint64_t id, HttpEnd end);

  const HttpLimits limits_;
  void* multi_ = nullptr;  // CURLM*, touched only by the I/O thread after construction
  std::mutex mutex_;
  std::vector<Command> commands_;
  bool stopping_ = false;
  std::uint64_t next_id_ = 1;
  std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> active_;  // I/O thread only
  std::thread thread_;
};

// The client every provider shares, built on first use.
std::shared_ptr<HttpClient> init_http_client();

}  // namespace ramifex::providers
