#include "app/page_reload.hpp"

#include "app/app_state.hpp"
#include "app/update/resume_state.hpp"
#include "core/text/utf8.hpp"

namespace ramifex::app {

namespace {

// The page's drafts and comment editor, read as the saved place reads them.
ResumeState mirrored_place(std::string_view running_version, const nlohmann::json& mirrored) {
  ResumeState place{.for_version = std::string(running_version)};
  if (!mirrored.is_object()) return place;
  nlohmann::json whole = mirrored;
  whole["forVersion"] = place.for_version;
  return parse_resume_state(whole.dump()).value_or(place);
}

}  // namespace

std::expected<void, std::string> save_place_for_reload(AppHandle& app, std::string_view running_version,
                                                       const nlohmann::json& mirrored) {
  auto state = app_state(app);
  if (!state) return {};
  ResumeState place = mirrored_place(running_version, mirrored);
  if (auto engine = open_canvas(*state)) {
    // The folder as it stands now: a rename still waiting has not moved it yet.
    auto identity = (*engine)->identity->lock();
    place.canvas_path = text::decode_utf8_lossy(identity->folder_path.string());
  }
  return save_resume_state(state->data_folder, place);
}

}  // namespace ramifex::app
