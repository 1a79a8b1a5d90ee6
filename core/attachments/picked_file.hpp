#pragma once
// A file the user picked or dropped for import: the checks made before anything of it is
// read, writing its bytes into the canvas, and the sentence for a failed filing.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/attachments/kinds.hpp"
#include "core/model/io_error.hpp"

namespace ramifex::attachments {

inline constexpr std::uint64_t MAX_ATTACHMENT_BYTES = 209'715'200;  // 200 MiB
inline constexpr std::string_view FOLDER_DROPPED =
    "Folders can't be dropped. Drop the files inside instead.";

struct AcceptedFile {
  std::string name;  // the path's last name, lossily decoded; empty when there is none
  AttachmentKind kind = AttachmentKind::Text;
  std::uint64_t size = 0;
  bool operator==(const AcceptedFile&) const = default;
};

// Checks in order: the file's metadata (links followed), not a folder, a known kind by
// name, at most 200 MiB. Reads nothing of the content.
std::expected<AcceptedFile, std::string> check_attachment_size(const std::filesystem::path& path);

// "Couldn't open the file: {}"
std::string open_failed_message(const model::IoError& error);
// "“{}” is over 200 MB, too large to add."
std::string too_large_message(std::string_view name);
// "Couldn't file “{}”: {}"
std::string file_error_message(std::string_view name, const model::IoError& error);

// Creates or truncates the file and writes all the bytes; no temporary, no rename.
std::expected<void, model::IoError> write_bytes_to(const std::filesystem::path& path,
                                                   std::string_view bytes);

}  // namespace ramifex::attachments
