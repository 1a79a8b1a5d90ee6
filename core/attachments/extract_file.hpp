#pragma once
// The text of one imported file, read in an extraction child under the import's time limit.
#include <filesystem>

#include "core/attachments/extract_helper.hpp"
#include "core/attachments/kinds.hpp"
#include "core/rt/cancel_token.hpp"

namespace ramifex::attachments {

// How long the child may take over one file.
inline constexpr std::uint64_t kExtractLimitSeconds = 60;

// Reads the file at `path` (made absolute against the working folder first) into text; a
// cancelled `cancel` stops the child and fails with "the import was cancelled".
ExtractOutcome extract_file(AttachmentKind kind, const std::filesystem::path& path,
                            const rt::CancelToken& cancel);

}  // namespace ramifex::attachments
