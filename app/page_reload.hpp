// The place a page that the shell loads afresh (it froze, or its web process ended) comes back
// to: "resume.json" as a restart into an update saves it, for the running version, with the
// open canvas's folder and the drafts and comment editor the page last mirrored.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_handle.hpp"

namespace ramifex::app {

// `mirrored`: {drafts, commenting} as the page last mirrored them, or null; a mirror that does
// not read keeps the canvas and drops the drafts. Nothing is saved before set-up.
std::expected<void, std::string> save_place_for_reload(AppHandle& app, std::string_view running_version,
                                                       const nlohmann::json& mirrored);

}  // namespace ramifex::app
