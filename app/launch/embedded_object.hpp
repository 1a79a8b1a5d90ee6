// Shared objects that travel inside the executable, each in a section of its own that the
// loader never maps: a role loads only the libraries of the objects it uses. One is copied into
// an anonymous memory file and loaded from there, so the program stays one file on disk, which
// a self-update replaces whole.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace ramifex::app {

// Loads the object held in `section` of the running program and answers the address of its
// exported `entry`, or why it can't.
std::expected<void*, std::string> load_embedded_entry(std::string_view section, const char* entry);

}  // namespace ramifex::app
