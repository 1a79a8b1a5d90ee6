#pragma once
// A reference to one block: the thread that holds it and the block's id. Not validated when
// made or read; resolving it is the lookup's job.
#include <string>

namespace ramifex::model {

struct Anchor {
  std::string thread_id;
  std::string block_id;

  bool operator==(const Anchor&) const = default;
};

}  // namespace ramifex::model
