// The page's files as the executable carries them: a table of brotli streams sorted by key,
// looked up and decompressed each time the page asks for one.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ramifex::shell {

struct AssetEntry {
  std::string_view key;  // the file's path below the page folder, with a leading "/"
  std::string_view brotli;
  std::size_t size;  // decompressed
  std::string_view media_type;
};

struct AssetTable {
  std::span<const AssetEntry> entries;  // sorted by key
  std::span<const std::string_view> script_hashes;  // content-policy sources of the document's scripts
};

struct Asset {
  std::string bytes;
  std::string_view media_type;
};

// The entry for `key`, or nothing for a key that is not in the table.
const AssetEntry* find_asset(const AssetTable& table, std::string_view key);

// The decompressed file for `key`; nothing for an unknown key or a stream that does not
// decode to its recorded size.
std::optional<Asset> read_asset(const AssetTable& table, std::string_view key);

}  // namespace ramifex::shell
