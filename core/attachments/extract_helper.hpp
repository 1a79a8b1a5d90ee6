#pragma once
// The parent's side of the extraction child: which program reads a file, and the run of one
// child under a deadline with its output drained and bounded, ending in an outcome.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/attachments/kinds.hpp"
#include "core/model/attachment.hpp"

namespace ramifex::attachments {

// The environment variables of the protocol.
inline constexpr std::string_view kExtractChildVar = "RAMIFEX_EXTRACT_CHILD";
inline constexpr std::string_view kExtractWatchStdinVar = "RAMIFEX_EXTRACT_WATCH_STDIN";
inline constexpr std::string_view kExtractDeadlineVar = "RAMIFEX_EXTRACT_DEADLINE_MS";
inline constexpr std::string_view kExtractTestVar = "RAMIFEX_EXTRACT_TEST";

// Why a file has no text.
inline constexpr std::string_view kCouldNotStart = "couldn't start reading the file";
inline constexpr std::string_view kImportCancelled = "the import was cancelled";
inline constexpr std::string_view kTookTooLong = "took too long to read";
inline constexpr std::string_view kTextTooLarge = "the text is too large";
inline constexpr std::string_view kFileDamaged = "the file is damaged";

// The limits on what a child may hand back.
inline constexpr std::size_t kChildOutputCap = 256u * 1024 * 1024;
inline constexpr std::size_t kChildErrorCap = 4096;

// How a child is started: `args` come before the protocol's own arguments and `envs` are
// added to the parent's environment before the protocol's own variables.
struct HelperCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> envs;
};

// The image this process is running, whatever has since been put at its path on disk (an
// update replaces the file before the restart).
HelperCommand running_executable_command();

// The process-wide helper command. The first command stored wins; later ones are ignored and
// answer false.
bool store_helper_command(HelperCommand command);
std::optional<HelperCommand> stored_helper_command();

// What extracting one file gave: the whole text with `ok` or `empty`, or an empty text with
// `failed` and a reason.
struct ExtractOutcome {
  std::string text;
  model::TextStatus status;
  bool operator==(const ExtractOutcome&) const = default;
};

ExtractOutcome extract_failure(std::string_view reason);

// Asked on every pass of the wait; true means stop.
using CancelCheck = std::function<bool()>;
bool never_cancelled();

// Reads the file in a child started from the stored helper command (the running image when
// none is stored), allowing `limit_seconds`.
ExtractOutcome run_extract_helper(AttachmentKind kind, const std::filesystem::path& path,
                                  std::uint64_t limit_seconds, const CancelCheck& cancel);

// Reads the file in a child started from `command`.
ExtractOutcome extract_in_child(const HelperCommand& command, AttachmentKind kind,
                                const std::filesystem::path& path, std::uint64_t limit_seconds,
                                const CancelCheck& cancel);

}  // namespace ramifex::attachments
