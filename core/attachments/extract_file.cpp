#include "core/attachments/extract_file.hpp"

namespace ramifex::attachments {
namespace {

// Joined to the working folder as written: no link or ".." is resolved. A path that can't be
// made absolute is used as it is.
std::filesystem::path absolute_path(const std::filesystem::path& path) {
  if (path.empty() || path.is_absolute()) return path;
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? path : here / path;
}

}  // namespace

ExtractOutcome extract_file(AttachmentKind kind, const std::filesystem::path& path,
                            const rt::CancelToken& cancel) {
  return run_extract_helper(kind, absolute_path(path), kExtractLimitSeconds,
                            [cancel] { return cancel.cancelled(); });
}

}  // namespace ramifex::attachments
