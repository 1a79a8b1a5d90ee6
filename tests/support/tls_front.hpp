#pragma once
// HTTPS on 127.0.0.1 for tests of the updater: a TLS front that relays each connection to a
// LoopbackHttpServer, so its scripts, records and hang-ups work unchanged. Its certificate
// names IP 127.0.0.1 and is signed by a throwaway authority made with `openssl` once per
// test program; clients trust it through `ca_file()`.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ssl_ctx_st;

namespace ramifex::testing {

struct TestCertificates {
  std::filesystem::path ca_file;
  std::filesystem::path certificate;
  std::filesystem::path key;
};

// Made on first use; fails the test when `openssl` cannot make them.
const TestCertificates& test_certificates();

class TlsFront {
 public:
  explicit TlsFront(std::uint16_t backend_port);
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  // "https://127.0.0.1:{port}"
  std::string base_url() const;
  const std::filesystem::path& ca_file() const { return test_certificates().ca_file; }

 private:
  void accept_loop();
  void relay(int client);

  ssl_ctx_st* context_ = nullptr;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  std::uint16_t backend_port_ = 0;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<int> clients_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace ramifex::testing
