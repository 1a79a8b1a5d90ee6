/*
 * Accepts connections on a port the kernel picks and gives each a thread that reads a request,
 * looks up its script, records the request and plays the script, then reads the next one if the
 * connection stays open. One mutex guards the routes, the records and the thread list, and is not
 * held while a script plays. Socket waits go through one poll helper that also watches the stop
 * eventfd, which lets the destructor end and join the threads.
 */
#include "tests/support/loopback_http_server.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace ramifex::testing {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// How a wait on a descriptor ended. A poll error other than EINTR counts as Stopped, so callers
// give up instead of spinning.
enum class Wait { Ready, HungUp, Stopped, TimedOut };

// Waits for `events` on fd, watching the stop eventfd and the peer hanging up. A negative
// timeout waits without limit.
Wait wait_fd(int fd, int stop_fd, short events, int timeout_ms) {
  for (;;) {
    // POLLRDHUP is asked for even when events is 0, which is how pauses, gates and stalls notice
    // the client leaving.
    pollfd fds[2] = {{fd, static_cast<short>(events | POLLRDHUP), 0}, {stop_fd, POLLIN, 0}};
    int n = ::poll(fds, 2, timeout_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Wait::Stopped;
    }
    if (n == 0) return Wait::TimedOut;
    if (fds[1].revents != 0) return Wait::Stopped;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return Wait::HungUp;
    if ((fds[0].revents & POLLRDHUP) && !(events & POLLIN)) return Wait::HungUp;
    if (fds[0].revents & POLLRDHUP) {
      char byte;
      // POLLRDHUP can come while bytes are still buffered. Peeking tells the cases apart without
      // consuming anything: 1 means data to read first, 0 means the end was reached.
      if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return Wait::HungUp;
    }
    return Wait::Ready;
  }
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

Script Script::fixed(int status, std::string body, std::string content_type) {
  Script script;
  script.status = status;
  script.headers = {{"Content-Type", std::move(content_type)}};
  script.steps.push_back(Bytes{std::move(body)});
  return script;
}

Script Script::stream(std::vector<std::string> pieces, Framing framing,
                      std::chrono::milliseconds pause) {
  Script script;
  script.headers = {{"Content-Type", "text/event-stream"}};
  script.framing = framing;
  // An explicit Head sends the headers before the first piece's pause, so the client sees the
  // stream open at once.
  script.steps.emplace_back(std::in_place_type<Head>);
  for (std::string& piece : pieces) script.steps.push_back(Bytes{std::move(piece), pause});
  return script;
}

Script Script::stall_after_head() {
  Script script;
  script.headers = {{"Content-Type", "text/event-stream"}};
  script.framing = Framing::Chunked;
  script.steps.emplace_back(std::in_place_type<Head>);
  script.steps.emplace_back(std::in_place_type<Stall>);
  return script;
}

Script Script::never_answer() {
  Script script;
  script.steps.emplace_back(std::in_place_type<Stall>);
  return script;
}

LoopbackHttpServer::LoopbackHttpServer() {
  fallback_ = Script::fixed(404, "", "text/plain");
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (listen_fd_ < 0 || stop_fd_ < 0) throw std::runtime_error("loopback server: socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 64) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("loopback server: bind");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters: the acceptor is joined first, so no thread can be added afterwards, then the
// connection threads. The descriptors are closed last because those threads still poll them.
LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Nothing reads the eventfd, so after this one write it stays readable and wakes current and
  // later polls alike.
  std::uint64_t one = 1;
  (void)!::write(stop_fd_, &one, sizeof one);
  acceptor_.join();
  std::vector<std::thread> threads;
  {
    // Joining happens outside the mutex, since a serving thread may need it to note a hang-up
    // before it can end.
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();
  ::close(listen_fd_);
  ::close(stop_fd_);
}

std::string LoopbackHttpServer::base_url() const {
  return fmt::format("http://127.0.0.1:{}", port_);
}

void LoopbackHttpServer::route(std::string method, std::string target, Script script) {
  std::lock_guard lock(mutex_);
  routes_[{std::move(method), std::move(target)}] = std::move(script);
}

void LoopbackHttpServer::fallback(Script script) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(script);
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LoopbackHttpServer::wait_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool LoopbackHttpServer::wait_hang_ups(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return hang_ups_ >= count; });
}

std::size_t LoopbackHttpServer::hang_ups() const {
  std::lock_guard lock(mutex_);
  return hang_ups_;
}

void LoopbackHttpServer::note_hang_up() {
  std::lock_guard lock(mutex_);
  ++hang_ups_;
  changed_.notify_all();
}

void LoopbackHttpServer::accept_loop() {
  for (;;) {
    if (wait_fd(listen_fd_, stop_fd_, POLLIN, -1) != Wait::Ready) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

// Returns a copy, so play needs no lock and a later route call cannot change a script already
// running. Copies still share their gates through the shared_ptrs.
Script LoopbackHttpServer::script_for(const RecordedRequest& request) const {
  std::lock_guard lock(mutex_);
  auto it = routes_.find({request.method, request.target});
  return it == routes_.end() ? fallback_ : it->second;
}

// pending belongs to the connection, not to one request: a recv may bring bytes of the next
// request, and they stay there for the next call. A connection that ends mid-request gives none.
std::optional<RecordedRequest> LoopbackHttpServer::read_request(int fd, std::string& pending) {
  auto fill = [&]() -> bool {
    if (wait_fd(fd, stop_fd_, POLLIN, -1) != Wait::Ready) return false;
    char buffer[16384];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
    return true;
  };
  std::size_t head_end;
  while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return std::nullopt;
  }
  std::string_view head(pending.data(), head_end);
  RecordedRequest request;
  std::size_t line_end = head.find("\r\n");
  std::string_view request_line = head.substr(0, line_end);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4 and
  // the version starts at 7.
  std::size_t space1 = request_line.find(' ');
  std::size_t space2 = request_line.rfind(' ');
  request.method = std::string(request_line.substr(0, space1));
  request.target = std::string(request_line.substr(space1 + 1, space2 - space1 - 1));
  request.version = std::string(request_line.substr(space2 + 1));
  std::size_t content_length = 0;
  // line_end marks the CRLF closing the previous line, so the next line starts 2 further on. The
  // last header has no CRLF within head; npos then takes the rest and ends the loop.
  while (line_end != std::string_view::npos && line_end < head.size()) {
    std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    std::string_view line = head.substr(start, line_end == std::string_view::npos ? std::string_view::npos : line_end - start);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    if (iequals(line.substr(0, colon), "content-length")) content_length = std::stoul(std::string(value));
  }
  pending.erase(0, head_end + 4);
  while (pending.size() < content_length) {
    if (!fill()) return std::nullopt;
  }
  request.body = pending.substr(0, content_length);
  pending.erase(0, content_length);
  return request;
}

void LoopbackHttpServer::serve(int fd) {
  std::string pending;
  while (auto request = read_request(fd, pending)) {
    // The script is chosen before the request is recorded, so changing the route after
    // wait_requests returns does not affect this answer. Recording comes before play, so a stalled
    // request is seen too.
    Script script = script_for(*request);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(*request);
      changed_.notify_all();
    }
    if (!play(fd, script)) break;
  }
  ::close(fd);
}

bool LoopbackHttpServer::send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    if (wait_fd(fd, stop_fd_, POLLOUT, -1) != Wait::Ready) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // by default ends the process. MSG_DONTWAIT keeps a full buffer from blocking out of reach of
    // the stop eventfd. A partial send is continued by the loop.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool LoopbackHttpServer::pause(int fd, std::chrono::milliseconds length) {
  auto deadline = std::chrono::steady_clock::now() + length;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    // With events 0, bytes arriving from the client do not cut the pause short.
    Wait wait = wait_fd(fd, stop_fd_, 0, static_cast<int>(left.count()));
    if (wait == Wait::TimedOut) return true;
    if (wait != Wait::Ready) return false;
  }
}

// A Gate cannot be polled along with the descriptors, so the wait runs in 10 ms slices with an
// instant look at the connection after each.
bool LoopbackHttpServer::wait_gate(int fd, Gate& gate) {
  while (!gate.wait_for(10ms)) {
    Wait wait = wait_fd(fd, stop_fd_, 0, 0);
    if (wait == Wait::HungUp || wait == Wait::Stopped) return false;
  }
  return true;
}

// The head goes out at most once: at a Head step, before the first Bytes step, or after the last
// step if neither came.
bool LoopbackHttpServer::play(int fd, const Script& script) {
  bool head_sent = false;
  auto send_head = [&]() -> bool {
    if (head_sent) return true;
    head_sent = true;
    std::string head = fmt::format("HTTP/1.1 {} {}\r\n", script.status, reason_phrase(script.status));
    for (const auto& [name, value] : script.headers) head += fmt::format("{}: {}\r\n", name, value);
    if (script.framing == Framing::ContentLength) {
      std::size_t total = 0;
      // Every Bytes step counts, even one that a CloseNow cuts off: "abc", CloseNow, "defg"
      // announces 7 bytes and sends 3.
      for (const Script::Step& step : script.steps) {
        if (const auto* bytes = std::get_if<Script::Bytes>(&step)) total += bytes->bytes.size();
      }
      head += fmt::format("Content-Length: {}\r\n", total);
    } else if (script.framing == Framing::Chunked) {
      head += "Transfer-Encoding: chunked\r\n";
    } else {
      head += "Connection: close\r\n";
    }
    head += "\r\n";
    return send_all(fd, head);
  };
  auto hung_up = [&] {
    note_hang_up();
    return false;
  };

  for (const Script::Step& step : script.steps) {
    if (std::holds_alternative<Script::Head>(step)) {
      if (!send_head()) return hung_up();
    } else if (const auto* bytes = std::get_if<Script::Bytes>(&step)) {
      if (bytes->pause.count() > 0 && !pause(fd, bytes->pause)) return hung_up();
      if (!send_head()) return hung_up();
      // Written as a chunk, an empty piece would be the zero-size chunk that ends the body.
      if (bytes->bytes.empty()) continue;
      bool sent = script.framing == Framing::Chunked
                      ? send_all(fd, fmt::format("{:x}\r\n{}\r\n", bytes->bytes.size(), bytes->bytes))
                      : send_all(fd, bytes->bytes);
      if (!sent) return hung_up();
    } else if (const auto* pause_step = std::get_if<Script::Pause>(&step)) {
      if (!pause(fd, pause_step->length)) return hung_up();
    } else if (const auto* gate = std::get_if<Script::WaitGate>(&step)) {
      if (!wait_gate(fd, *gate->gate)) return hung_up();
    } else if (const auto* open = std::get_if<Script::OpenGate>(&step)) {
      open->gate->open();
    } else if (std::holds_alternative<Script::Stall>(step)) {
      // Waits without limit; a server stop also ends the stall but is not counted as a hang-up.
      Wait wait = wait_fd(fd, stop_fd_, 0, -1);
      if (wait == Wait::HungUp) note_hang_up();
      return false;
    } else if (std::holds_alternative<Script::CloseNow>(step)) {
      return false;
    }
  }
  if (!send_head()) return hung_up();
  if (script.framing == Framing::Chunked && !send_all(fd, "0\r\n\r\n")) return hung_up();
  // With Close framing the end of the connection marks the end of the body; otherwise the
  // connection can carry another request.
  return script.framing != Framing::Close;
}

}  // namespace ramifex::testing
