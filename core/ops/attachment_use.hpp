#pragma once
// Whether an imported file is still used anywhere in a canvas, so that taking it off the
// shelf may delete it from disk.
#include <string_view>

#include "core/model/canvas.hpp"

namespace ramifex::ops {

// A file entry of the shelf, a file staged on a thread, sent with a message or read into a
// document message, or a merged slice that refers to it (a context turn standing for it, or
// its marker inside a context turn's text).
bool attachment_in_use(const model::Canvas& canvas, std::string_view attachment_id);

}  // namespace ramifex::ops
