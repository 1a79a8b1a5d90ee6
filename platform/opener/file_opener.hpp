// Opening a stored file with the desktop's default application and showing it in the file
// manager: through GIO and the session bus, never a shell. The calls block the calling thread
// (never the GTK main thread) until the application was started or the file manager answered.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ramifex::opener {

inline constexpr std::string_view kFileManagerName = "org.freedesktop.FileManager1";
inline constexpr std::string_view kFileManagerPath = "/org/freedesktop/FileManager1";
inline constexpr std::string_view kFolderMediaType = "inode/directory";
// How long the file manager may take to answer before the folder is opened instead.
inline constexpr std::chrono::milliseconds kShowItemsTimeout{10000};

// What the attachment commands open files with; the application's is `DesktopFileOpener`.
class FileOpener {
 public:
  virtual ~FileOpener() = default;
  // Starts the default application of `media_type` on the one file. The type is the caller's
  // word: the file's content is never looked at.
  virtual std::expected<void, std::string> open_file(const std::filesystem::path& path,
                                                     std::string_view media_type) = 0;
  // Shows the file selected in the file manager; without one, opens the folder that holds it.
  virtual std::expected<void, std::string> reveal_file(const std::filesystem::path& path) = 0;
};

class DesktopFileOpener final : public FileOpener {
 public:
  std::expected<void, std::string> open_file(const std::filesystem::path& path, std::string_view media_type) override;
  std::expected<void, std::string> reveal_file(const std::filesystem::path& path) override;
};

}  // namespace ramifex::opener
