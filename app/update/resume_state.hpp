// "resume.json": the place a restart into an update brings back (the canvas, the unsent
// drafts, the open comment editor), saved for one version and handed out once.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/anchor.hpp"

namespace ramifex::app {

inline constexpr std::string_view kResumeFile = "resume.json";

struct ResumeState {
  std::string for_version;
  std::optional<std::string> canvas_path{};  // UTF-8 text; none when no canvas was open
  std::map<std::string, std::string> drafts{};  // thread id -> unsent text, in byte order
  std::optional<model::Anchor> commenting{};

  bool operator==(const ResumeState&) const = default;
};

// The file's text: pretty (two spaces), fields in order, one line break at the end.
std::string resume_file_text(const ResumeState& state);
// The page's form: compact, fields in order.
std::string resume_state_json(const ResumeState& state);
// An object of the four fields (the two optional ones may be missing) or an array of exactly
// four values; anything else, trailing text included, is none.
std::optional<ResumeState> parse_resume_state(std::string_view text);

// Writes "resume.json" in `data_folder` (made with its parents) through "resume.json.{pid}.tmp";
// on failure the temporary is gone and the failure is "Couldn't save your place: {}".
std::expected<void, std::string> save_resume_state(const std::filesystem::path& data_folder, const ResumeState& state);
// Reads and removes "resume.json"; the state when it reads and was saved for `running_version`
// byte for byte, none otherwise.
std::optional<ResumeState> take_resume_state(const std::filesystem::path& data_folder,
                                             std::string_view running_version);

}  // namespace ramifex::app
