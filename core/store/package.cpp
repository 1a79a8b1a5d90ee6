/*
 * Checks a requested canvas name, works out the folder it leads to and moves the canvas there. A
 * request runs through move_canvas: validate_canvas_name cleans the text, check_move_target
 * resolves the current folder and looks for an occupant at the new path, and rename_folder does
 * the move. The occupant check gives an early refusal, and the rename tests again because the
 * parent folder can change between the two. The canvas in memory is updated once the rename has
 * succeeded, and its manifest is saved last.
 */
#include "core/store/package.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "core/store/manifest_file.hpp"
#include "core/store/path_text.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::store {

namespace fs = std::filesystem;

namespace {

// Counted in Unicode scalars, not bytes, and inclusive: 200 passes, 201 is refused. The sentence
// in NAME_TOO_MANY_CHARACTERS spells the number out, so the two must change together.
constexpr std::size_t kMaxNameCharacters = 200;
// With the eight units or bytes of ".ramifex" a folder name stays within 255: the UTF-16
// limit of macOS file systems and the byte limit of Linux ones.
constexpr std::size_t kNameLengthLimit = 248;

bool has_control_character(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Plain char may be signed; without the cast every byte from 0x80 up would be negative and
    // count as below 0x20, refusing all non-ASCII names.
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    // U+0080 to U+009F are encoded as 0xC2 0x80 to 0xC2 0x9F.
    if (byte == 0xc2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

// The second path must already be canonical, as only the candidate is resolved. A candidate that
// is missing or can't be resolved counts as a different folder.
bool same_folder(const fs::path& candidate, const fs::path& canonical_folder) {
  std::error_code error;
  const fs::path resolved = fs::canonical(candidate, error);
  return !error && resolved == canonical_folder;
}

model::CoreError io_error_from(const std::error_code& error) {
  return model::CoreError::io(model::IoError::from_errno(error.value()));
}

// Renames without replacing whatever may have appeared at the target since it was
// checked. File systems without that mode fall back to a plain rename.
std::expected<void, model::CoreError> rename_folder(const fs::path& from, const fs::path& to,
                                                    std::string_view name) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // Copied at once, because same_folder makes further system calls that can overwrite errno.
  int code = errno;
  if (code == EEXIST && !same_folder(to, from)) {
    return std::unexpected(model::CoreError::message(name_taken_message(name)));
  }
  if (code == EINVAL || code == EEXIST) {
    // EEXIST here is the folder itself under another letter case.
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    // The plain rename's own error replaces the first one, so the caller hears why the last
    // attempt failed.
    code = errno;
  }
  return std::unexpected(model::CoreError::io(model::IoError::from_errno(code)));
}

}  // namespace

std::string name_taken_message(std::string_view name) {
  return fmt::format("There's already a canvas or file named \u201c{}\u201d in this folder.", name);
}

// Only the text's letters are lowered, so PACKAGE_SUFFIX itself must stay lower case.
// "Plan.RAMIFEX" gives "Plan" and ".ramifex" gives an empty view, which is not the same as none.
// The result points into the caller's text.
std::optional<std::string_view> strip_package_suffix(std::string_view text) {
  if (text.size() < PACKAGE_SUFFIX.size()) return std::nullopt;
  const std::string_view tail = text.substr(text.size() - PACKAGE_SUFFIX.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != PACKAGE_SUFFIX[i]) return std::nullopt;
  }
  return text.substr(0, text.size() - PACKAGE_SUFFIX.size());
}

std::expected<std::string, std::string> validate_canvas_name(std::string_view text) {
  std::string_view name = text::trim(text);
  // Trimmed a second time because removing the suffix can expose white space: " Plan .ramifex "
  // becomes "Plan .ramifex", then "Plan ", then "Plan". Only one suffix goes, so
  // "a.ramifex.ramifex" is left as "a.ramifex".
  if (auto stripped = strip_package_suffix(name)) name = text::trim(*stripped);

  auto refuse = [](std::string_view sentence) {
    return std::unexpected(std::string(sentence));
  };
  if (name.empty()) return refuse(NAME_EMPTY);
  if (name.find_first_of("/:") != std::string_view::npos) return refuse(NAME_SEPARATOR);
  if (has_control_character(name)) return refuse(NAME_CONTROL);
  if (name.front() == '.') return refuse(NAME_DOT);
  if (text::count_scalars(name) > kMaxNameCharacters) return refuse(NAME_TOO_MANY_CHARACTERS);
  // The longest accepted length is 247, which with the suffix makes 255. The count of characters
  // doesn't cover this: 83 characters of three bytes are well under 200 but take 249 bytes and are
  // refused here.
  if (text::utf16_length(name) >= kNameLengthLimit || name.size() >= kNameLengthLimit) {
    return refuse(NAME_TOO_LONG);
  }
  return std::string(name);
}

std::string canvas_name_from_path(const fs::path& folder) {
  // Held in a local because `shown` is a view into it.
  const std::string name = last_path_name(folder).value_or("");
  const std::string_view shown = strip_package_suffix(name).value_or(name);
  if (shown.empty()) return std::string(DEFAULT_CANVAS_NAME);
  return std::string(shown);
}

std::expected<CanvasMove, model::CoreError> check_move_target(const fs::path& current,
                                                              std::string_view name) {
  std::error_code error;
  const fs::path old_path = fs::canonical(current, error);
  if (error) return std::unexpected(io_error_from(error));
  // A root is its own parent, so it has no sibling folder to move to.
  if (old_path == old_path.root_path()) {
    return std::unexpected(model::CoreError::message(std::string(NO_PARENT_FOLDER)));
  }
  CanvasMove move{old_path, old_path.parent_path() / fmt::format("{}{}", name, PACKAGE_SUFFIX)};
  if (move.new_path == old_path) return move;

  struct stat info {};
  // lstat doesn't follow links, so a symbolic link whose target is gone still counts as occupying
  // the name.
  if (::lstat(move.new_path.c_str(), &info) != 0) return move;
  // On a file system that ignores letter case, going from "plan" to "Plan" finds the canvas folder
  // itself at the new path; that is no conflict.
  if (same_folder(move.new_path, old_path)) return move;
  return std::unexpected(model::CoreError::message(name_taken_message(name)));
}

std::expected<CanvasMove, model::CoreError> move_canvas(model::Canvas& canvas,
                                                        std::string_view requested_name) {
  auto name = validate_canvas_name(requested_name);
  if (!name) return std::unexpected(model::CoreError::message(name.error()));
  auto move = check_move_target(canvas.path, *name);
  if (!move) return move;
  // The name already matches the folder: nothing is renamed, and neither the canvas nor its
  // manifest is touched.
  if (move->new_path == move->old_path) return move;

  if (auto renamed = rename_folder(move->old_path, move->new_path, *name); !renamed) {
    return std::unexpected(renamed.error());
  }
  // Changed only after the rename went through, so a failed move leaves the canvas pointing at the
  // folder it still has.
  canvas.path = move->new_path;
  canvas.manifest.name = *name;
  if (auto saved = save_manifest(canvas); !saved) {
    std::fprintf(stderr, "ramifex: moved canvas but could not save its manifest: %s\n",
                 model::core_error_display(saved.error()).c_str());
  }
  return move;
}

}  // namespace ramifex::store
