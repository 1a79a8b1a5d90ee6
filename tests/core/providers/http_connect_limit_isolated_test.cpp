// Changes the proxy variables of the process, so it runs as a program of its own.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "core/providers/http_client.hpp"
#include "tests/support/loopback_http_server.hpp"

namespace ramifex::providers {
namespace {

using namespace std::chrono_literals;

class EndSink final : public HttpSink {
 public:
  void on_head(int status) override { status_ = status; }
  bool on_body(std::string_view) override { return true; }
  void on_end(HttpEnd end) override {
    std::lock_guard lock(mutex_);
    end_ = std::move(end);
    ended_.notify_all();
  }
  std::optional<HttpEnd> wait(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    ended_.wait_for(lock, limit, [&] { return end_.has_value(); });
    return end_;
  }
  std::optional<int> status_;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  std::optional<HttpEnd> end_;
};

// A proxy that accepts the tunnel request and never answers holds the connection in its
// connect phase, which the connect limit ends.
TEST(HttpConnectLimit, EndsATunnelThatIsNeverEstablished) {
  testing::LoopbackHttpServer proxy;
  proxy.fallback(testing::Script::never_answer());
  for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY", "HTTPS_PROXY"}) unsetenv(name);
  setenv("https_proxy", proxy.base_url().c_str(), 1);

  auto client = HttpClient::create(HttpLimits{.connect = 300ms});
  auto sink = std::make_shared<EndSink>();
  auto started = client->start(HttpRequest{"GET", "https://127.0.0.1:9/never", {}, {}}, sink);
  ASSERT_TRUE(started.has_value());
  std::optional<HttpEnd> end = sink->wait(60s);
  ASSERT_TRUE(end.has_value()) << "the connect limit did not end the request";
  EXPECT_EQ(end->kind, HttpEnd::Kind::Failed);
  EXPECT_FALSE(sink->status_.has_value()) << end->error;
  EXPECT_EQ(end->error.find("127.0.0.1:9/never"), std::string::npos) << end->error;
  ASSERT_TRUE(proxy.wait_requests(1));
  EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
  EXPECT_TRUE(proxy.wait_hang_ups(1));
}

}  // namespace
}  // namespace ramifex::providers
