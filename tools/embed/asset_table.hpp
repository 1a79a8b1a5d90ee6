// Writing the generated C++ asset table: every page file brotli-compressed into a string
// literal of "\xNN" escapes (they compile fast), sorted by key for lookup.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "tools/embed/page_files.hpp"

namespace ramifex::embed {

// The source text of the table that defines `ramifex::page::embedded_assets()`.
std::expected<std::string, std::string> asset_table_source(const std::vector<PageFile>& files,
                                                           const std::vector<std::string>& script_hashes);

}  // namespace ramifex::embed
