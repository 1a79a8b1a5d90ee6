/*
 * Reads a file to its end into one string, retrying interrupted reads and growing the buffer as
 * needed. The text reader calls the byte reader and then checks the whole result, so a caller gets
 * complete valid UTF-8 or an error, never a part.
 */
#include "core/store/file_read.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/text/utf8.hpp"

namespace ramifex::store {

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<std::string, model::IoError> read_file_bytes(const std::filesystem::path& path,
                                                           FollowLinks follow) {
  int flags = O_RDONLY | O_CLOEXEC;
  if (follow == FollowLinks::No) flags |= O_NOFOLLOW;
  Descriptor file(::open(path.c_str(), flags));
  if (file.get() < 0) return std::unexpected(model::IoError::from_errno(errno));

  // Read straight into the result, sized by the file's length when it is known.
  struct stat info {};
  std::size_t capacity = 65536;
  if (::fstat(file.get(), &info) == 0 && info.st_size > 0) {
    // The extra byte leaves room for the read that finds the end. A file of 10 bytes gets 11: the
    // first read can take 10, the next asks for 1 and gets 0, and nothing is doubled.
    capacity = static_cast<std::size_t>(info.st_size) + 1;
  }
  std::string bytes(capacity, '\0');
  std::size_t used = 0;
  while (true) {
    // A full buffer must grow first: a read of zero bytes returns 0 and would pass for the end of
    // the file.
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(file.get(), bytes.data() + used, bytes.size() - used);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(model::IoError::from_errno(errno));
    }
    used += static_cast<std::size_t>(got);
  }
  // Drops the unused zero bytes behind the content.
  bytes.resize(used);
  return bytes;
}

std::expected<std::string, model::IoError> read_text_file(const std::filesystem::path& path,
                                                          FollowLinks follow) {
  auto bytes = read_file_bytes(path, follow);
  if (bytes && !text::is_valid_utf8(*bytes)) {
    return std::unexpected(
        model::IoError::custom(model::IoErrorKind::InvalidData, std::string(INVALID_UTF8_TEXT)));
  }
  return bytes;
}

}  // namespace ramifex::store
