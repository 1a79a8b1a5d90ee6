// Files dragged from the desktop onto the web view. The page cannot learn a dropped file's
// path from HTML drops, and WebKit's own drop would navigate the view to the file; so such
// drags are taken from WebKit and reach the page as the events "drag:enter" {paths,
// position}, "drag:over" {position}, "drag:drop" {paths, position} and "drag:leave", with
// positions in physical pixels. Drags that start inside the page stay WebKit's.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "platform/shell/page_queue.hpp"

namespace ramifex::shell {

inline constexpr std::string_view kDragEnter = "drag:enter";
inline constexpr std::string_view kDragOver = "drag:over";
inline constexpr std::string_view kDragDrop = "drag:drop";
inline constexpr std::string_view kDragLeave = "drag:leave";

// The local file paths of a "text/uri-list" list ("file:" with no host or "localhost");
// other addresses, files of other hosts and comment lines are skipped.
std::vector<std::string> paths_from_uri_list(std::string_view uri_list);

// A position in widget coordinates as physical pixels {x, y}: times the widget's scale.
nlohmann::json physical_position(double x, double y, int scale);

void install_file_drops(WebKitWebView* view, std::shared_ptr<PageQueue> queue);

}  // namespace ramifex::shell
