/*
 * Locates, checks and describes the stored copy and the extracted text of one attachment. For the
 * text, text_file_in picks the entry, readable_text_file checks it and read_text_in loads it;
 * attachment_file_path puts the stored copy through the same check, is_contained_regular_file.
 * load_existing_attachment builds a fresh record from the folder's listing and that text. Nothing
 * is cached between calls, so each answer reflects the file system at that moment.
 */
#include "core/attachments/attachment_folder.hpp"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include "core/attachments/extract_helper.hpp"
#include "core/store/file_read.hpp"
#include "core/text/instant.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::attachments {

namespace fs = std::filesystem;

namespace {

// Keeps folder / name an entry of the folder itself: ".." would climb out of it, and a name
// starting with "/" would replace the whole path when joined.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// Folds only A to Z, so the locale plays no part and other bytes must match exactly. Texts of
// different lengths are unequal.
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return fold(x) == fold(y);
  });
}

// Compares whole path components, so "/c/attachments/a-12/f" is not inside "/c/attachments/a-1"
// although the strings begin alike. It never touches the disk, so links and ".." in the inner path
// must be resolved beforehand.
bool is_inside(const fs::path& inner, const fs::path& outer) {
  auto [outer_end, inner_at] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return outer_end == outer.end();
}

// A regular file by its own metadata (a link is not one) whose real location lies inside
// the canvas's own "attachments/{id}". The canvas folder may be reached through a link, but
// neither "attachments" nor the attachment's folder may lead elsewhere.
bool is_contained_regular_file(const fs::path& canvas, std::string_view id, const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::error_code error;
  const fs::path real_canvas = fs::canonical(canvas, error);
  if (error) return false;
  const fs::path real_file = fs::canonical(file, error);
  if (error) return false;
  // Only the canvas part of the outer path is resolved. If "attachments" or the id's folder is a
  // link to another place, the real file path shows the link's target and no longer starts with
  // this one.
  return is_inside(real_file, attachment_folder(real_canvas, id));
}

// The folder's text file. Imports write it as "text.md"; a canvas made on a file system
// that ignores case may hold it as "Text.md" or the like, which is taken when it is the
// only such entry.
std::optional<fs::path> text_file_in(const fs::path& folder) {
  fs::path exact = folder / TEXT_FILE_NAME;
  struct stat info {};
  // lstat also succeeds for a link or a directory called "text.md". Such an entry is returned too,
  // and readable_text_file then refuses it without trying another spelling.
  if (::lstat(exact.c_str(), &info) == 0) return exact;
  auto names = visible_entry_names(folder);
  if (!names) return std::nullopt;
  std::optional<fs::path> found;
  for (const std::string& name : *names) {
    if (!is_text_file_name(name)) continue;
    if (found) return std::nullopt;
    found = folder / name;
  }
  return found;
}

std::optional<fs::path> readable_text_file(const fs::path& canvas, std::string_view id) {
  auto file = text_file_in(attachment_folder(canvas, id));
  if (!file || !is_contained_regular_file(canvas, id, *file)) return std::nullopt;
  return file;
}

std::optional<std::string> read_text_in(const fs::path& canvas, std::string_view id) {
  auto file = readable_text_file(canvas, id);
  if (!file) return std::nullopt;
  auto text = store::read_text_file(*file, store::FollowLinks::No);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

bool is_text_file_name(std::string_view name) {
  return equals_ascii_case_insensitive(name, TEXT_FILE_NAME);
}

fs::path attachment_folder(const fs::path& canvas, std::string_view id) {
  return canvas / "attachments" / id;
}

std::optional<std::vector<std::string>> visible_entry_names(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view raw = entry->d_name;
    if (raw.starts_with('.')) continue;
    names.push_back(text::decode_utf8_lossy(raw));
  }
  ::closedir(dir);
  std::ranges::sort(names);
  return names;
}

std::optional<fs::path> attachment_file_path(const fs::path& canvas,
                                             const model::AttachmentMeta& meta) {
  // Checked before any path is built, because attachment_folder joins whatever it is given.
  if (!is_attachment_id(meta.id) || !is_plain_name(meta.name)) return std::nullopt;
  fs::path file = attachment_folder(canvas, meta.id) / meta.name;
  if (!is_contained_regular_file(canvas, meta.id, file)) return std::nullopt;
  return file;
}

bool attachment_text_missing(const fs::path& canvas, const model::AttachmentMeta& meta) {
  // The stored copy comes first, so even an image counts as missing its text when its own file
  // cannot be used.
  if (!attachment_file_path(canvas, meta)) return true;
  // An image needs no text, a failed extraction has already been recorded as such, and a file that
  // is itself "text.md" serves as its own text.
  if (meta.kind == AttachmentKind::Image || meta.text.is_failed() ||
      is_text_file_name(meta.name)) {
    return false;
  }
  return !readable_text_file(canvas, meta.id);
}

// Returns the text, not a path. The id is checked here because read_text_in does not check it.
std::optional<std::string> text_md_path(const fs::path& canvas, std::string_view id) {
  if (!is_attachment_id(id)) return std::nullopt;
  return read_text_in(canvas, id);
}

model::AttachmentMeta load_existing_attachment(const fs::path& canvas, std::string_view id,
                                               std::string_view name, AttachmentKind kind,
                                               std::uint64_t size) {
  const fs::path folder = attachment_folder(canvas, id);
  model::AttachmentMeta meta;
  meta.id = std::string(id);
  meta.name = std::string(name);

  // Names come sorted, so the choice does not depend on the file system's listing order.
  if (auto names = visible_entry_names(folder)) {
    // Any entry other than the exact "text.md" is taken as the stored copy. With "report.pdf" and
    // "text.md" that is "report.pdf"; with "text.md" alone the second search takes it, as the file
    // is then its own text.
    auto stored = std::ranges::find_if(*names, [](const std::string& n) { return n != TEXT_FILE_NAME; });
    if (stored == names->end()) {
      stored = std::ranges::find_if(*names, [](const std::string& n) {
        return is_text_file_name(n);
      });
    }
    if (stored != names->end()) meta.name = *stored;
  }

  // The kind follows the name found in the folder; the caller's kind counts only when that name
  // gives none.
  meta.kind = kind_from_file_name(meta.name).value_or(kind);
  meta.size = size;
  struct stat info {};
  if (::stat((folder / meta.name).c_str(), &info) == 0) {
    meta.size = static_cast<std::uint64_t>(info.st_size);
  }

  if (auto text = read_text_in(canvas, id)) {
    // Text of nothing but white space is marked empty, yet text_chars still counts the untrimmed
    // text.
    meta.text = text::trim(*text).empty() ? model::TextStatus::empty() : model::TextStatus::ok();
    meta.text_chars = text::count_scalars(*text);
  } else if (meta.kind == AttachmentKind::Image) {
    meta.text = model::TextStatus::ok();
  } else {
    meta.text = model::TextStatus::failed(std::string(kFileDamaged));
  }
  meta.media_type = attachment_media_type(meta.kind, meta.name);
  meta.added_at = text::Instant::now();
  return meta;
}

}  // namespace ramifex::attachments
