/*
 * Opens, creates and tidies a canvas folder. Opening starts with checks that end it at once
 * (folder, manifest, format), then gathers the problems of the shelf, the threads and their
 * cross-references in one list, and returns a canvas only if that list stays empty. Leftover
 * temporaries are deleted between the two stages, once the format is accepted. Creation makes the
 * subfolders first and then saves the manifest, the shelf and the attachment index.
 */
#include "core/store/canvas_folder.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/model/ids.hpp"
#include "core/text/utf8.hpp"
#include "core/store/attachments_index.hpp"
#include "core/store/canvas_file.hpp"
#include "core/store/canvas_integrity.hpp"
#include "core/store/manifest_file.hpp"
#include "core/store/path_text.hpp"
#include "core/store/shelf_file.hpp"
#include "core/store/thread_md.hpp"
#include "core/store/thread_notes_file.hpp"

namespace ramifex::store {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kOldestFormat = 1;

// An open directory stream that closes itself.
class Directory {
 public:
  // Takes ownership of the stream. Null is accepted, so callers wrap the result of opendir
  // directly and test get() afterwards.
  explicit Directory(DIR* dir) : dir_(dir) {}
  ~Directory() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  // A copy would hold the same stream and close it a second time.
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

// The path is relative to the canvas folder and the extension brings its own dot: id "a" with
// ".md" gives "threads/a.md". The same text serves to find the file and to name it in a problem.
std::string thread_file(std::string_view id, std::string_view extension) {
  return fmt::format("threads/{}{}", id, extension);
}

// For the checks that end an open before there is a list to add to.
model::CoreError one_problem(std::string file, std::string message) {
  return model::CoreError::problems({model::Problem{std::move(file), std::move(message)}});
}

// Deletes a leftover temporary in the canvas folder; one that is not there is no fault.
std::expected<void, model::IoError> remove_if_present(const fs::path& file) {
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(model::IoError::from_errno(errno));
  }
  return {};
}

// Stops at the first deletion that fails. The two fixed names are removed by path; the subfolders
// are scanned for suffixes instead, because their file names vary.
std::expected<void, model::IoError> clear_leftovers(const fs::path& folder) {
  for (std::string_view file : {"ramifex.json.tmp", "shelf.json.tmp"}) {
    if (auto removed = remove_if_present(folder / file); !removed) return removed;
  }
  if (auto cleared = remove_stale_temp_files(folder / "threads", {".md.tmp", ".json.tmp"}); !cleared) {
    return cleared;
  }
  for (std::string_view sub : {"attachments", "outputs"}) {
    if (auto cleared = remove_stale_temp_files(folder / sub, {".tmp"}); !cleared) return cleared;
  }
  return {};
}

// Reads both files of one listed thread; the thread when both read cleanly.
std::optional<model::Thread> load_thread(const fs::path& folder, const std::string& id,
                                         std::vector<model::Problem>& problems) {
  // The list is shared by the whole open, so its length on entry is what tells this thread's
  // problems from earlier ones.
  const std::size_t problems_before = problems.size();
  const std::string md_file = thread_file(id, ".md");
  const std::string notes_file = thread_file(id, ".json");

  std::optional<model::Thread> thread;
  if (auto text = read_text_file(folder / md_file); !text) {
    problems.push_back({md_file, read_problem(text.error())});
  } else if (auto parsed = parse_thread_md(*text); !parsed) {
    problems.push_back({md_file, parsed.error()});
  } else if (parsed->id != id) {
    // The id inside the file must match the one that named it, since the canvas stores the thread
    // under the listed id.
    problems.push_back({md_file, fmt::format("file declares thread id {}", parsed->id)});
  } else {
    thread = std::move(*parsed);
  }

  // Read even when the ".md" file failed, so one open reports the problems of both files.
  std::optional<model::ThreadNotes> notes;
  if (auto text = read_text_file(folder / notes_file); !text) {
    problems.push_back({notes_file, read_problem(text.error())});
  } else if (auto read = deserialize_thread_notes(*text); !read) {
    problems.push_back({notes_file, invalid_json_problem(read.error())});
  } else {
    notes = std::move(*read);
  }

  // The notes are attached only when both halves loaded; a half-read thread never reaches the
  // canvas.
  if (!thread || !notes || problems.size() != problems_before) return std::nullopt;
  thread->notes = std::move(*notes);
  return thread;
}

// The ".md" files in "threads" that threadOrder does not list, in byte order.
void report_unlisted_files(const fs::path& folder, const std::set<std::string>& listed,
                           std::vector<model::Problem>& problems) {
  Directory dir(::opendir((folder / "threads").c_str()));
  if (dir.get() == nullptr) return;
  std::vector<std::string> unlisted;
  while (const dirent* entry = ::readdir(dir.get())) {
    // The name ends up in a problem message, so it is decoded to text first.
    const std::string name = text::decode_utf8_lossy(entry->d_name);
    if (!name.ends_with(".md")) continue;
    // Cuts the three characters of ".md": "a.md" is looked up as "a".
    if (listed.contains(name.substr(0, name.size() - 3))) continue;
    unlisted.push_back(name);
  }
  // readdir promises no order; sorting keeps the report the same from one open to the next.
  std::ranges::sort(unlisted);
  for (const std::string& name : unlisted) {
    problems.push_back({fmt::format("threads/{}", name), std::string(UNLISTED_THREAD_FILE)});
  }
}

bool has_entries(DIR* dir) {
  // readdir returns null both at the end and on failure. Only errno tells them apart, and it does
  // not reset itself.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") return true;
  }
  return errno != 0;  // an entry that cannot be read counts as one
}

model::CoreError io(model::IoError error) { return model::CoreError::io(std::move(error)); }

}  // namespace

std::expected<void, model::IoError> remove_stale_temp_files(
    const fs::path& folder, std::initializer_list<std::string_view> suffixes) {
  // O_NOFOLLOW: a folder that is a link (to ~/Downloads, say) is not ours to clean.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ELOOP) return {};
    // A link opened with O_DIRECTORY and O_NOFOLLOW can give ENOTDIR rather than ELOOP, the same
    // code as a plain file. lstat separates the two: a link is left alone, anything else is an
    // error.
    if (errno == ENOTDIR) {
      struct stat info {};
      if (::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return {};
      // lstat may have overwritten errno, so the original failure is put back before it is
      // reported.
      errno = ENOTDIR;
    }
    return std::unexpected(model::IoError::from_errno(errno));
  }
  // On success the stream owns fd and closedir closes it; fd stays usable for the calls in the
  // loop. On failure it still belongs to this function and is closed by hand.
  Directory dir(::fdopendir(fd));
  if (dir.get() == nullptr) {
    // Saved first because close can change errno.
    const int code = errno;
    ::close(fd);
    return std::unexpected(model::IoError::from_errno(code));
  }
  while (true) {
    // Reset on every turn, since a failed fstatat in the previous one may have left a value that
    // would look like a readdir error.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(model::IoError::from_errno(errno));
      return {};
    }
    const std::string_view raw = entry->d_name;
    if (raw == "." || raw == "..") continue;
    const std::string name = text::decode_utf8_lossy(raw);
    // Suffixes are matched on the decoded name, but the calls below use the raw d_name, which is
    // the name the file system knows.
    if (std::ranges::none_of(suffixes, [&](std::string_view s) { return name.ends_with(s); })) {
      continue;
    }
    struct stat info {};
    // An entry whose metadata cannot be read is skipped, not treated as a failure of the cleaning.
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Folders, sockets and other special entries stay, even with a matching suffix.
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) continue;
    // Works relative to the open folder, so the deletion stays in the folder that was scanned even
    // if its path is renamed meanwhile.
    if (::unlinkat(fd, entry->d_name, 0) != 0) {
      return std::unexpected(model::IoError::from_errno(errno));
    }
  }
}

std::expected<model::Canvas, model::CoreError> open_canvas_folder(const fs::path& folder) {
  struct stat info {};
  // stat follows links, so a link to a canvas folder opens like the folder itself.
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return std::unexpected(io(model::IoError::custom(
        model::IoErrorKind::NotFound, fmt::format("{} is not a folder", path_text(folder)))));
  }
  const std::string manifest_file(MANIFEST_FILE);
  // Tested apart from the read below, so that a folder without a manifest gets the "not a canvas"
  // text and not a file problem.
  if (::stat((folder / MANIFEST_FILE).c_str(), &info) != 0) {
    return std::unexpected(one_problem(manifest_file, std::string(NOT_A_CANVAS)));
  }

  model::Canvas canvas;
  if (auto problem = read_json_file(folder / MANIFEST_FILE, canvas.manifest)) {
    return std::unexpected(one_problem(manifest_file, std::move(*problem)));
  }
  const std::uint32_t format = canvas.manifest.format;
  if (format < kOldestFormat || format > model::CURRENT_CANVAS_FORMAT) {
    return std::unexpected(one_problem(
        manifest_file, fmt::format("unsupported format {} (expected 1 or {})", format,
                                   model::CURRENT_CANVAS_FORMAT)));
  }
  // Placed after the format check, so nothing is deleted from a folder whose manifest is
  // unreadable or of an unsupported format.
  if (auto cleared = clear_leftovers(folder); !cleared) return std::unexpected(io(cleared.error()));

  // From here on problems are collected and reading continues, so the user sees them all at once.
  std::vector<model::Problem> problems;
  if (auto shelf = load_shelf(folder / SHELF_FILE, problems)) canvas.shelf = std::move(*shelf);

  std::set<std::string> listed;
  std::set<std::string> unloaded;
  for (const std::string& id : canvas.manifest.thread_order) {
    if (!model::is_valid_id(id, model::THREAD_PREFIX)) {
      problems.push_back({manifest_file, fmt::format("invalid thread id {} in threadOrder", id)});
      continue;
    }
    // Added before the load is tried: a thread that fails to load is still listed, and its ".md"
    // file must not be reported again as unlisted.
    listed.insert(id);
    if (auto thread = load_thread(folder, id, problems)) {
      // An id that threadOrder repeats is read again, and the later result replaces the earlier
      // one.
      canvas.threads.insert_or_assign(id, std::move(*thread));
    } else {
      unloaded.insert(id);
    }
  }
  report_unlisted_files(folder, listed, problems);

  // Takes no problem list: a bad attachment index does not stop the open.
  canvas.attachments = load_attachment_index(folder);
  // Runs after the loop because a parent may come later in threadOrder than its branch, and
  // because it needs the complete set of unloaded ids.
  std::vector<model::Problem> findings = check_canvas_integrity(canvas, unloaded);
  problems.insert(problems.end(), std::make_move_iterator(findings.begin()),
                  std::make_move_iterator(findings.end()));
  if (!problems.empty()) return std::unexpected(model::CoreError::problems(std::move(problems)));
  canvas.path = folder;
  return canvas;
}

std::expected<model::Canvas, model::CoreError> create_canvas_folder(const fs::path& folder,
                                                                    std::string_view name) {
  struct stat info {};
  // lstat also sees a link whose target is missing; opendir then fails and the error is returned.
  // A path that does not exist skips the check and is created below.
  if (::lstat(folder.c_str(), &info) == 0) {
    Directory dir(::opendir(folder.c_str()));
    if (dir.get() == nullptr) return std::unexpected(io(model::IoError::from_errno(errno)));
    if (has_entries(dir.get())) {
      return std::unexpected(model::CoreError::message(
          fmt::format("{} already exists and is not empty", path_text(folder))));
    }
  }
  for (std::string_view sub : {"threads", "attachments", "outputs"}) {
    std::error_code error;
    // Creates missing parents too, so this also makes the canvas folder itself, and accepts
    // subfolders that already exist.
    fs::create_directories(folder / sub, error);
    if (error) return std::unexpected(io(model::IoError::from_errno(error.value())));
  }

  model::Canvas canvas;
  // Set before the saves, since save_manifest builds its target from canvas.path.
  canvas.path = folder;
  canvas.manifest.format = model::CURRENT_CANVAS_FORMAT;
  canvas.manifest.name = std::string(name);
  if (auto saved = save_manifest(canvas); !saved) return std::unexpected(saved.error());
  if (auto saved = save_shelf(canvas); !saved) return std::unexpected(saved.error());
  if (auto saved = save_attachments_index(canvas); !saved) return std::unexpected(saved.error());
  return canvas;
}

}  // namespace ramifex::store
