/*
 * Checks a chosen file by its metadata and name, writes bytes to a path, and words the failures.
 * The checks return a ready sentence, while write_bytes_to returns the raw error for the caller to
 * word.
 */
#include "core/attachments/picked_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/store/path_text.hpp"

namespace ramifex::attachments {

std::string open_failed_message(const model::IoError& error) {
  return fmt::format("Couldn't open the file: {}", error.to_string());
}

std::string too_large_message(std::string_view name) {
  return fmt::format("\u201c{}\u201d is over 200 MB, too large to add.", name);
}

std::string file_error_message(std::string_view name, const model::IoError& error) {
  return fmt::format("Couldn't file \u201c{}\u201d: {}", name, error.to_string());
}

std::expected<AcceptedFile, std::string> check_attachment_size(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::unexpected(open_failed_message(model::IoError::from_errno(errno)));
  }
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::string(FOLDER_DROPPED));

  AcceptedFile accepted;
  accepted.name = store::last_path_name(path).value_or("");
  // The kind is settled before the size, so an oversized file of an unknown kind is refused for
  // its name.
  auto kind = kind_from_file_name(accepted.name);
  if (!kind) return std::unexpected(kind.error());
  accepted.kind = *kind;
  accepted.size = static_cast<std::uint64_t>(info.st_size);
  // Exactly 209,715,200 bytes still passes.
  if (accepted.size > MAX_ATTACHMENT_BYTES) return std::unexpected(too_large_message(accepted.name));
  return accepted;
}

std::expected<void, model::IoError> write_bytes_to(const std::filesystem::path& path,
                                                   std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(model::IoError::from_errno(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A write may take fewer bytes than asked, so the loop goes on from the count so far.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Closing can overwrite errno, so the code is saved first. The partly written file stays in
      // place.
      const int code = errno;
      ::close(fd);
      return std::unexpected(model::IoError::from_errno(code));
    }
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only on close.
  if (::close(fd) != 0) return std::unexpected(model::IoError::from_errno(errno));
  return {};
}

}  // namespace ramifex::attachments
