#pragma once
// A fake peer program from build/tests/peers run as a real child process, its standard
// output readable line by line, ended with SIGKILL and reaped when the test is done.
#include <string>
#include <sys/types.h>
#include <vector>

namespace ramifex::testing {

class PeerProcess {
 public:
  // Starts RAMIFEX_PEERS_DIR/name with the arguments; a failure to start fails the test.
  PeerProcess(const std::string& name, const std::vector<std::string>& args);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // The next line the peer prints, without its line feed; false once its output ends.
  bool read_line(std::string& line);
  // SIGKILL, then wait for the child. Safe to call twice.
  void kill();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

}  // namespace ramifex::testing
