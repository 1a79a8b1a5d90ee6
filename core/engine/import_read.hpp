#pragma once
// Reading one dropped file into the canvas folder: the content is stored once under
// "attachments/{id}" (its id taken from the content) with its extracted text, assembled in a
// hidden folder and moved into place whole. Only the folder is touched; the canvas's records
// are the filing's to change.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/attachments/extract_helper.hpp"
#include "core/attachments/kinds.hpp"
#include "core/engine/content_slots.hpp"
#include "core/model/attachment.hpp"
#include "core/rt/cancel_token.hpp"

namespace ramifex::engine {

inline constexpr std::string_view kAssemblyPrefix = ".incoming-";
inline constexpr std::string_view kTextTempPrefix = ".text-";
inline constexpr std::string_view kNotRegularFile = "not a regular file";
// An assembly folder untouched for longer than this was left by an import that never ended.
inline constexpr std::chrono::seconds kStaleAssemblyAge{600};

// What reads a file's text; `attachments::extract_file` outside tests.
using Extractor = std::function<attachments::ExtractOutcome(
    attachments::AttachmentKind, const std::filesystem::path&, const rt::CancelToken&)>;
using WallClock = std::function<std::chrono::system_clock::time_point()>;

struct ReadTools {
  Extractor extract;
  WallClock now;                     // ages the assembly folders left behind
  ContentSlots* contents = nullptr;  // none: no bound on the contents held at once
};

// The tools of a real import: the extraction child and the system clock.
ReadTools real_read_tools();

// The canvas's attachments index as it stood when a drop was accepted, shared by its reads.
using IndexSnapshot = std::shared_ptr<const std::vector<model::AttachmentMeta>>;
// Told the content's attachment id before the folder of that id is looked at; it may wait
// there while that folder is being deleted.
using ContentClaim = std::function<void(const std::string& attachment_id)>;

struct ReadInputs {
  std::filesystem::path canvas_folder;
  std::filesystem::path file_path;
  rt::CancelToken closed;  // the engine's: cancelling it stops an extraction
  IndexSnapshot index;
  bool wants_text = false;  // the file starts a new thread from its text
  ContentClaim claim{};     // none: no one is told
};

struct ImportedFile {
  model::AttachmentMeta meta;
  // Only when asked for and the text status is ok: "text.md" as read back, if it could be.
  std::optional<std::string> text;
  bool operator==(const ImportedFile&) const = default;
};

// The record, or one line for the user.
using ReadResult = std::expected<ImportedFile, std::string>;

// "Couldn't read “{}”: {}"
std::string read_failed_message(std::string_view name, std::string_view reason);

// Runs to the end on the calling thread.
ReadResult import_file_blocking(const ReadInputs& inputs, const ReadTools& tools);

// Removes every ".incoming-" entry of the folder older than `kStaleAssemblyAge` by `now`; a
// link is removed, never followed. Failures are ignored.
void sweep_stale_assemblies(int attachments_dir, std::chrono::system_clock::time_point now);

}  // namespace ramifex::engine
