#include "core/store/atomic_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ramifex::store {

namespace {

using model::IoError;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now so that a failing close (a delayed write error) can be reported.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

std::expected<void, IoError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Makes the rename itself durable. Some file systems cannot sync a folder; by then the
// target already holds the new content, so this step never reports a failure.
void sync_folder(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::filesystem::path temporary_path(const std::filesystem::path& target) {
  std::filesystem::path tmp = target;
  tmp += ".tmp";
  return tmp;
}

std::expected<void, IoError> write_atomic(const std::filesystem::path& target,
                                          std::string_view bytes) {
  return write_atomic(target, temporary_path(target), bytes);
}

std::expected<void, IoError> write_atomic(const std::filesystem::path& target,
                                          const std::filesystem::path& tmp,
                                          std::string_view bytes) {
  // A folder may come from someone else: whatever stands at the temporary's name (a planted
  // symbolic link above all) is removed, and the temporary is made fresh without following
  // links, so a save can never write outside its folder.
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(IoError::from_errno(errno));
  }
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) return std::unexpected(IoError::from_errno(errno));
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  // Without this a power loss after the rename can leave an empty target.
  if (::fsync(fd.get()) != 0) return std::unexpected(IoError::from_errno(errno));
  if (fd.close() != 0) return std::unexpected(IoError::from_errno(errno));

  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    return std::unexpected(IoError::from_errno(errno));
  }
  sync_folder(target);
  return {};
}

}  // namespace ramifex::store
