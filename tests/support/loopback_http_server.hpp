#pragma once
// An HTTP/1.1 server on 127.0.0.1 for tests of the HTTP providers: it records every request
// and answers each route with a script (a status with a body, an event stream written in
// pieces with pauses, a stall, an abrupt close, a gate the test opens), and tells whether the
// client hung up. One thread per connection; every wait ends when the server stops.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "tests/support/gate.hpp"

namespace ramifex::testing {

using namespace std::chrono_literals;

struct RecordedRequest {
  std::string method;
  std::string target;
  std::string version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
  std::string body;

  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

// How a response body is framed.
enum class Framing { ContentLength, Chunked, Close };

struct Script {
  // Steps after the request has been read.
  struct Head {};  // the status line and headers
  struct Bytes {   // body bytes (one chunk when chunked), after a pause
    std::string bytes;
    std::chrono::milliseconds pause{0};
  };
  struct Pause {
    std::chrono::milliseconds length;
  };
  struct WaitGate {
    std::shared_ptr<Gate> gate;
  };
  struct OpenGate {  // tells the test how far the script got
    std::shared_ptr<Gate> gate;
  };
  struct Stall {};      // wait until the client hangs up (or the server stops)
  struct CloseNow {};   // close the connection at once, whatever the framing promised
  using Step = std::variant<Head, Bytes, Pause, WaitGate, OpenGate, Stall, CloseNow>;

  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  Framing framing = Framing::ContentLength;
  std::vector<Step> steps;

  // A status with a fixed body.
  static Script fixed(int status, std::string body,
                      std::string content_type = "application/json");
  // An event stream written as the given pieces, with a pause before each.
  static Script stream(std::vector<std::string> pieces, Framing framing = Framing::Chunked,
                       std::chrono::milliseconds pause = 0ms);
  // Headers of an event stream, then nothing until the client hangs up.
  static Script stall_after_head();
  // The request is read and never answered.
  static Script never_answer();
};

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:{port}"
  std::string base_url() const;

  // Answers requests whose method and target (path and query) match exactly.
  void route(std::string method, std::string target, Script script);
  // Answers every request that no route matches (404 with an empty body until set).
  void fallback(Script script);

  std::vector<RecordedRequest> requests() const;
  // Waits until at least `count` requests were read; false on time-out.
  bool wait_requests(std::size_t count, std::chrono::milliseconds timeout = 30s) const;
  // Waits until the client has hung up on at least `count` connections whose script had
  // not finished (a stall, a pause, a gate or a write that failed); false on time-out.
  bool wait_hang_ups(std::size_t count, std::chrono::milliseconds timeout = 30s) const;
  std::size_t hang_ups() const;

 private:
  void accept_loop();
  void serve(int fd);
  // Runs a script; false when the connection must close afterwards.
  bool play(int fd, const Script& script);
  Script script_for(const RecordedRequest& request) const;
  // Sleeps up to `length`; false when the client hung up or the server stopped meanwhile.
  bool pause(int fd, std::chrono::milliseconds length);
  bool wait_gate(int fd, Gate& gate);
  bool send_all(int fd, std::string_view bytes);
  // Reads one request; none when the client closed the connection or the server stops.
  std::optional<RecordedRequest> read_request(int fd, std::string& pending);
  void note_hang_up();

  int listen_fd_ = -1;
  int stop_fd_ = -1;  // an eventfd that wakes every poll when the server stops
  std::uint16_t port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Script> routes_;
  Script fallback_;
  std::vector<RecordedRequest> requests_;
  std::size_t hang_ups_ = 0;
  std::vector<int> connections_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace ramifex::testing
