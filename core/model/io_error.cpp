/*
 * Turns errno values into error values that carry a kind, the number and a text, and renders them
 * for display. A system failure enters through from_errno, which takes its kind from the errno
 * switch and its text from strerror_r; an error raised by the program itself enters through custom
 * with both supplied. The stored number later tells to_string which of the two forms to print.
 */
#include "core/model/io_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace ramifex::model {

// Several codes may share one kind, so the mapping can't be reversed; os_code keeps the exact
// number. InvalidData and UnexpectedEof have no errno here and are never returned.
IoErrorKind io_error_kind_from_errno(int code) {
  switch (code) {
    case ENOENT: return IoErrorKind::NotFound;
    case EPERM:
    case EACCES: return IoErrorKind::PermissionDenied;
    case EEXIST: return IoErrorKind::AlreadyExists;
    case EINVAL: return IoErrorKind::InvalidInput;
    case ETIMEDOUT: return IoErrorKind::TimedOut;
    case EINTR: return IoErrorKind::Interrupted;
    case EPIPE: return IoErrorKind::BrokenPipe;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so a separate case for it would not
    // compile there.
    case EAGAIN: return IoErrorKind::WouldBlock;
    case ENOSYS:
    case EOPNOTSUPP: return IoErrorKind::Unsupported;
    case ENOMEM: return IoErrorKind::OutOfMemory;
    case ENOTDIR: return IoErrorKind::NotADirectory;
    case EISDIR: return IoErrorKind::IsADirectory;
    case ENOTEMPTY: return IoErrorKind::DirectoryNotEmpty;
    case EROFS: return IoErrorKind::ReadOnlyFilesystem;
    case ENOSPC:
    case EDQUOT: return IoErrorKind::StorageFull;
    case EXDEV: return IoErrorKind::CrossesDevices;
    case ETXTBSY: return IoErrorKind::ExecutableFileBusy;
    case E2BIG: return IoErrorKind::ArgumentListTooLong;
    case ELOOP: return IoErrorKind::FilesystemLoop;
    case ENAMETOOLONG: return IoErrorKind::InvalidFilename;
    // Unlisted codes, 0 included, end up here.
    default: return IoErrorKind::Other;
  }
}

std::string_view io_error_kind_text(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound: return "entity not found";
    case IoErrorKind::PermissionDenied: return "permission denied";
    case IoErrorKind::AlreadyExists: return "entity already exists";
    case IoErrorKind::InvalidInput: return "invalid input parameter";
    case IoErrorKind::InvalidData: return "invalid data";
    case IoErrorKind::TimedOut: return "timed out";
    case IoErrorKind::Interrupted: return "operation interrupted";
    case IoErrorKind::BrokenPipe: return "broken pipe";
    case IoErrorKind::WouldBlock: return "operation would block";
    case IoErrorKind::Unsupported: return "unsupported";
    case IoErrorKind::OutOfMemory: return "out of memory";
    case IoErrorKind::NotADirectory: return "not a directory";
    case IoErrorKind::IsADirectory: return "is a directory";
    case IoErrorKind::DirectoryNotEmpty: return "directory not empty";
    case IoErrorKind::ReadOnlyFilesystem: return "read-only filesystem or storage medium";
    case IoErrorKind::StorageFull: return "no storage space";
    case IoErrorKind::CrossesDevices: return "cross-device link or rename";
    case IoErrorKind::UnexpectedEof: return "unexpected end of file";
    case IoErrorKind::ExecutableFileBusy: return "executable file busy";
    case IoErrorKind::ArgumentListTooLong: return "argument list too long";
    case IoErrorKind::FilesystemLoop: return "filesystem loop or indirection limit (e.g. symlink loop)";
    case IoErrorKind::InvalidFilename: return "invalid filename";
    case IoErrorKind::Other: return "other error";
  }
  // Reached only by a value outside the enumerators, for instance one cast from an integer.
  return "other error";
}

IoError IoError::from_errno(int code) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  // The message member is a std::string, so the text is copied before buffer goes out of scope.
  return IoError{io_error_kind_from_errno(code), code, text};
}

// The zero os_code makes to_string return the text without a suffix.
IoError IoError::custom(IoErrorKind kind, std::string text) {
  return IoError{kind, 0, std::move(text)};
}

std::string IoError::to_string() const {
  // On Linux, from_errno(ENOENT) gives "No such file or directory (os error 2)".
  if (os_code != 0) return fmt::format("{} (os error {})", message, os_code);
  return message;
}

}  // namespace ramifex::model
