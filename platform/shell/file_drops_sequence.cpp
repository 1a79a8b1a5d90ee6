#include "platform/shell/file_drops_sequence.hpp"

#include "platform/shell/file_drops.hpp"

namespace ramifex::shell {

bool FileDropsSequence::motion(nlohmann::json position) {
  leaving_ = false;
  position_ = std::move(position);
  switch (stage_) {
    case Stage::kIdle:
      stage_ = Stage::kEntering;
      ++requests_;
      return true;
    case Stage::kEntered:
      send_(kDragOver, {{"position", position_}});
      return false;
    case Stage::kEntering:  // the enter goes out with the latest position once the list is in
    case Stage::kDropping:
      return false;
  }
  return false;
}

void FileDropsSequence::leave() {
  if (stage_ != Stage::kIdle) leaving_ = true;
}

void FileDropsSequence::leave_settled() {
  if (!std::exchange(leaving_, false)) return;
  // A drag that left before its list came in was never shown to the page, and the list
  // that comes in after it is nobody's.
  if (stage_ == Stage::kEntered) send_(kDragLeave, nullptr);
  stage_ = Stage::kIdle;
  stale_ = requests_;
}

bool FileDropsSequence::drop(nlohmann::json position) {
  leaving_ = false;
  position_ = std::move(position);
  stage_ = Stage::kDropping;
  if (requests_ > stale_) return false;
  ++requests_;
  return true;
}

FileDropsSequence::Data FileDropsSequence::data(std::string_view uri_list) {
  if (requests_ == 0) return Data::kNotOurs;
  --requests_;
  if (stale_ > 0) {
    --stale_;
    return Data::kTaken;
  }
  switch (stage_) {
    case Stage::kEntering:
      stage_ = Stage::kEntered;
      send_(kDragEnter, {{"paths", paths_from_uri_list(uri_list)}, {"position", position_}});
      return Data::kTaken;
    case Stage::kDropping:
      stage_ = Stage::kIdle;
      send_(kDragDrop, {{"paths", paths_from_uri_list(uri_list)}, {"position", position_}});
      return Data::kDropped;
    case Stage::kIdle:
    case Stage::kEntered:
      return Data::kTaken;
  }
  return Data::kTaken;
}

}  // namespace ramifex::shell
