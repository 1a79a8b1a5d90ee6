/*
 * Spawns a child whose standard output is the write end of a pipe, and keeps the read end and the
 * pid. read_line blocks on that pipe; a pid_ of -1 means no child is left to signal.
 */
#include "tests/support/peer_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace ramifex::testing {

PeerProcess::PeerProcess(const std::string& name, const std::vector<std::string>& args) {
  int fds[2];
  // O_CLOEXEC keeps both pipe descriptors out of the child; the copy that dup2 puts on its
  // standard output lacks the flag and survives the exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  const std::string program = std::string(RAMIFEX_PEERS_DIR) + "/" + name;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    ADD_FAILURE() << "spawn " << program;
    pid_ = -1;
  }
  // The parent's write end is closed as well, since read_line would never see the end of output
  // while it stayed open.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  out_ = fds[0];
}

PeerProcess::~PeerProcess() {
  kill();
  if (out_ >= 0) ::close(out_);
}

bool PeerProcess::read_line(std::string& line) {
  line.clear();
  char c;
  // Reading byte by byte takes nothing past the line feed. Output that ends in mid-line gives
  // false, with the partial text left in `line`.
  while (::read(out_, &c, 1) == 1) {
    if (c == '\n') return true;
    line.push_back(c);
  }
  return false;
}

void PeerProcess::kill() {
  // The system call takes 0 or -1 to mean a whole group of processes, so neither may reach it.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace ramifex::testing
