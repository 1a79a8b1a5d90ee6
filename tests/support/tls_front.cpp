/*
 * Ends TLS on one loopback port and passes the plain bytes to and from a backend on another. One
 * thread accepts connections and starts a relay thread for each, which does the handshake,
 * connects to the backend and copies both ways until a side ends. Client sockets and threads are
 * listed under a mutex, and one eventfd tells the acceptor and the relays to stop.
 */
#include "tests/support/tls_front.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/quiet_command.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::testing {

namespace {

// The port stays 0 in the zeroed address, so the kernel picks a free one and getsockname reads it
// back. Failure throws and leaves `port` unset.
int listen_on_loopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("tls front: bind");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Returns a connected socket the caller must close, or -1, which makes relay skip its loop and
// hang up.
int connect_to_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// A send may take only part: if 10000 of 16384 bytes go out, the next round sends the other 6384.
// MSG_NOSIGNAL turns a closed peer into a false result instead of SIGPIPE.
bool write_all(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::send(fd, data, length, MSG_NOSIGNAL);
    if (written <= 0) return false;
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

const TestCertificates& test_certificates() {
  // Static, so the files outlast the first caller and are removed when the program exits.
  static TempDir folder;
  static const TestCertificates made = [] {
    const auto at = [](std::string_view name) { return (folder / name).string(); };
    // Clients look for an IP address in the subjectAltName, not in the common name.
    write_file(folder / "server.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const auto make = [](const std::string& command) { run_quietly(command, "test certificates"); };
    make(fmt::format("openssl req -x509 {} -keyout {} -out {} -days 2 -subj /CN=Ramifex-test-authority", ec,
                     at("ca.key"), at("ca.pem")));
    make(fmt::format("openssl req {} -keyout {} -out {} -subj /CN=127.0.0.1", ec, at("server.key"), at("server.csr")));
    make(fmt::format("openssl x509 -req -in {} -CA {} -CAkey {} -CAcreateserial -out {} -days 2 -extfile {}",
                     at("server.csr"), at("ca.pem"), at("ca.key"), at("server.pem"), at("server.ext")));
    return TestCertificates{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
  }();
  return made;
}

TlsFront::TlsFront(std::uint16_t backend_port) : backend_port_(backend_port) {
  const TestCertificates& certificates = test_certificates();
  context_ = SSL_CTX_new(TLS_server_method());
  if (!context_ || SSL_CTX_use_certificate_file(context_, certificates.certificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context_, certificates.key.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("tls front: certificate");
  }
  listen_fd_ = listen_on_loopback(port_);
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The stop event is never read, so it stays readable and wakes the acceptor and each polling
// relay. The acceptor is joined first, so nothing is added to the lists once they are handled.
TlsFront::~TlsFront() {
  std::uint64_t one = 1;
  (void)!::write(stop_fd_, &one, sizeof one);
  acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // A relay blocked in a handshake wakes when its socket is shut down.
    for (int client : clients_) ::shutdown(client, SHUT_RDWR);
    // Joined outside the lock: a relay needs the mutex to finish, so joining while holding it
    // would deadlock.
    threads.swap(threads_);
  }
  for (auto& thread : threads) thread.join();
  ::close(listen_fd_);
  ::close(stop_fd_);
  SSL_CTX_free(context_);
}

std::string TlsFront::base_url() const { return fmt::format("https://127.0.0.1:{}", port_); }

void TlsFront::accept_loop() {
  while (true) {
    pollfd fds[] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Held over both steps, so a relay that ends at once still finds its socket listed.
    std::lock_guard lock(mutex_);
    clients_.push_back(client);
    threads_.emplace_back([this, client] { relay(client); });
  }
}

void TlsFront::relay(int client) {
  // OpenSSL writes to the client without MSG_NOSIGNAL: a client that hangs up mid-answer (an
  // application stopped during a download) would end the whole test program by SIGPIPE. Blocked
  // here, the signal stays pending on this thread, which ends without taking it.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  SSL* ssl = SSL_new(context_);
  SSL_set_fd(ssl, client);
  const int backend = SSL_accept(ssl) == 1 ? connect_to_loopback(backend_port_) : -1;
  char buffer[16384];
  while (backend >= 0) {
    pollfd fds[] = {{client, POLLIN, 0}, {backend, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    // Bytes OpenSSL has already decrypted don't make the socket readable, so poll could sleep on
    // them. With some pending it is skipped, `revents` stays 0 and only the client branch runs.
    if (SSL_pending(ssl) == 0 && ::poll(fds, 3, -1) < 0) continue;
    if (fds[2].revents != 0) break;
    if (SSL_pending(ssl) > 0 || fds[0].revents != 0) {
      const int got = SSL_read(ssl, buffer, sizeof buffer);
      if (got <= 0 || !write_all(backend, buffer, static_cast<std::size_t>(got))) break;
    }
    if (fds[1].revents != 0) {
      const ssize_t got = ::recv(backend, buffer, sizeof buffer, 0);
      if (got <= 0 || SSL_write(ssl, buffer, static_cast<int>(got)) <= 0) {
        // Only an orderly end of the backend is passed on as a TLS close; an error just cuts the
        // client off.
        if (got == 0) SSL_shutdown(ssl);
        break;
      }
    }
  }
  if (backend >= 0) ::close(backend);
  SSL_free(ssl);
  // Erased and closed under one lock, so the destructor can't shut down a number already reused
  // for another socket.
  std::lock_guard lock(mutex_);
  std::erase(clients_, client);
  ::close(client);
}

}  // namespace ramifex::testing
