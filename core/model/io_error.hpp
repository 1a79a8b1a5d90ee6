#pragma once
// An input/output error as the rest of the system sees it: a kind word and a text.
// Errors from the operating system read "{description} (os error {errno})".
#include <string>
#include <string_view>

namespace ramifex::model {

enum class IoErrorKind {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  InvalidInput,
  InvalidData,
  TimedOut,
  Interrupted,
  BrokenPipe,
  WouldBlock,
  Unsupported,
  OutOfMemory,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  StorageFull,
  CrossesDevices,
  UnexpectedEof,
  ExecutableFileBusy,
  ArgumentListTooLong,
  FilesystemLoop,
  InvalidFilename,
  Other,
};

struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  int os_code = 0;      // errno, or 0 for an error the system made itself
  std::string message;  // the description; for os errors the system's own text

  // From errno: kind through the one errno table, text from strerror.
  static IoError from_errno(int code);
  // An error of our own with a kind and a text, e.g. "{} is not a folder".
  static IoError custom(IoErrorKind kind, std::string text);

  // "{description} (os error {n})" for os errors, the text alone otherwise.
  std::string to_string() const;
  bool operator==(const IoError&) const = default;
};

// The kind word of an error kind: "entity not found", "permission denied", ...
std::string_view io_error_kind_text(IoErrorKind kind);
IoErrorKind io_error_kind_from_errno(int code);

}  // namespace ramifex::model
