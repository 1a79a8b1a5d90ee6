#pragma once
// One finding while opening a canvas: the file concerned (relative, "/"-separated) and what
// is wrong with it.
#include <string>

namespace ramifex::model {

struct Problem {
  std::string file;
  std::string message;
  bool operator==(const Problem&) const = default;
};

}  // namespace ramifex::model
