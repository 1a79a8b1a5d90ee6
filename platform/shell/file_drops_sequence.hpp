// What the page is told of one desktop file drag, apart from GTK. GTK announces the pointer
// at once but hands over the dragged URI list only later, in answer to a request; it also
// announces a leave just before every drop. The page, though, wants "drag:enter" {paths,
// position} first, then "drag:over" {position} as the pointer moves, then either "drag:drop"
// {paths, position} or "drag:leave". This keeps that order whatever order GTK's signals
// come in, and asks for the list once at a time.
#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ramifex::shell {

class FileDropsSequence {
 public:
  using Send = std::function<void(std::string_view event, const nlohmann::json& payload)>;

  explicit FileDropsSequence(Send send) : send_(std::move(send)) {}

  // The pointer over the view. True when the caller should ask for the URI list now.
  bool motion(nlohmann::json position);
  // GTK's leave. The caller calls `leave_settled` a main-loop turn later unless a drop
  // comes first; only then has the drag really left.
  void leave();
  void leave_settled();
  // The drop at its own position. True when the caller should ask for the URI list now;
  // false when a request is on its way already, whose answer serves the drop.
  bool drop(nlohmann::json position);

  enum class Data {
    kNotOurs,  // nobody here asked for it: it belongs to the view
    kTaken,    // asked for by this drag; nothing more to do
    kDropped,  // completed the drop: the caller finishes it with the source
  };
  // The URI list asked for (empty when the source gave none).
  Data data(std::string_view uri_list);

 private:
  enum class Stage { kIdle, kEntering, kEntered, kDropping };

  Send send_;
  Stage stage_ = Stage::kIdle;
  int requests_ = 0;  // URI lists asked for and not yet come
  int stale_ = 0;     // of those, the ones a drag that has left asked for
  bool leaving_ = false;
  nlohmann::json position_;
};

}  // namespace ramifex::shell
