/*
 * Wraps the openat family of calls so that an entry is named relative to an open folder
 * descriptor, and hands failures back as errno values or an empty result. remove_entry ties the
 * pieces together: it opens a real folder with open_real_folder, lists it with raw_entry_names and
 * calls itself on each name before removing the folder.
 */
#include "core/attachments/folder_at.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <fmt/format.h>

namespace ramifex::attachments {

namespace {

// The system calls need a terminated string, which a string_view does not promise.
std::string c_name(std::string_view name) { return std::string(name); }

}  // namespace

std::expected<rt::UniqueFd, model::IoError> open_real_folder(int dir, const std::filesystem::path& name) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return rt::UniqueFd(fd);
  // Saved at once, since the fstatat below may change errno.
  int code = errno;
  // A link to a folder fails as "not a folder"; say what it is.
  struct stat info {};
  if (code == ENOTDIR && ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    code = ELOOP;
  }
  return std::unexpected(model::IoError::from_errno(code));
}

std::string random_hex64() {
  std::uint64_t number = 0;
  randombytes_buf(&number, sizeof number);
  return fmt::format("{:016x}", number);
}

std::expected<void, model::IoError> write_new_file(int dir, std::string_view name, std::string_view bytes) {
  const int fd = ::openat(dir, c_name(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(model::IoError::from_errno(errno));
  rt::UniqueFd file(fd);
  // After a failed write `file` closes the descriptor, but the partly written entry stays in the
  // folder.
  if (auto written = file.write_all(bytes); !written) return written;
  // A delayed write error shows only at the close.
  if (::close(file.release()) != 0) return std::unexpected(model::IoError::from_errno(errno));
  return {};
}

std::expected<void, model::IoError> rename_no_replace(int from_dir, std::string_view from, int to_dir,
                                                      std::string_view to) {
  // The kernel checks for the target and renames in one step, so nothing can appear there in
  // between.
  if (::renameat2(from_dir, c_name(from).c_str(), to_dir, c_name(to).c_str(), RENAME_NOREPLACE) != 0) {
    return std::unexpected(model::IoError::from_errno(errno));
  }
  return {};
}

std::optional<std::vector<std::string>> raw_entry_names(int dir) {
  // Opened afresh because fdopendir takes the descriptor over: closedir would otherwise close the
  // caller's `dir`.
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return std::nullopt;
  DIR* stream = ::fdopendir(listing);
  if (stream == nullptr) {
    ::close(listing);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(stream);
  return names;
}

void remove_entry(int dir, std::string_view name) {
  const std::string entry = c_name(name);
  struct stat info {};
  if (::fstatat(dir, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(info.st_mode)) {
    ::unlinkat(dir, entry.c_str(), 0);
    return;
  }
  if (auto inner = open_real_folder(dir, entry)) {
    // The names are all read before the first removal, so deleting does not disturb the listing. A
    // folder that can't be listed counts as empty here.
    for (const std::string& child : raw_entry_names(inner->get()).value_or(std::vector<std::string>{})) {
      remove_entry(inner->get(), child);
    }
  }
  ::unlinkat(dir, entry.c_str(), AT_REMOVEDIR);
}

}  // namespace ramifex::attachments
