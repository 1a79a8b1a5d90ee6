// A bare listener on 127.0.0.1 standing in for a remote host: whatever the page does, nothing
// may connect to it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace ramifex::testing {

class RemoteStandIn {
 public:
  RemoteStandIn() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_, 8), 0);
    EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  ~RemoteStandIn() { close(fd_); }
  RemoteStandIn(const RemoteStandIn&) = delete;
  RemoteStandIn& operator=(const RemoteStandIn&) = delete;

  // "http://127.0.0.1:{port}"
  const std::string& url() const { return url_; }
  // Whether anything has connected so far.
  bool contacted() const {
    pollfd pending{fd_, POLLIN, 0};
    return poll(&pending, 1, 0) != 0;
  }

 private:
  int fd_ = -1;
  std::string url_;
};

}  // namespace ramifex::testing
