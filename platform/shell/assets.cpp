/*
 * Finds an embedded file by binary search and decompresses it into a fresh buffer on each read,
 * with no cache.
 */
#include "platform/shell/assets.hpp"

#include <algorithm>
#include <cstdint>

#include <brotli/decode.h>

namespace ramifex::shell {

const AssetEntry* find_asset(const AssetTable& table, std::string_view key) {
  // Yields the first entry not below `key`. For a missing key that is its successor or the end,
  // hence both checks after it.
  auto it = std::lower_bound(table.entries.begin(), table.entries.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  return it != table.entries.end() && it->key == key ? &*it : nullptr;
}

std::optional<Asset> read_asset(const AssetTable& table, std::string_view key) {
  const AssetEntry* entry = find_asset(table, key);
  if (!entry) return std::nullopt;
  std::string bytes(entry->size, '\0');
  // Goes in as the buffer's capacity and comes out as the bytes written, so a stream shorter than
  // recorded is caught too.
  std::size_t decoded = bytes.size();
  auto result = BrotliDecoderDecompress(entry->brotli.size(), reinterpret_cast<const std::uint8_t*>(entry->brotli.data()),
                                        &decoded, reinterpret_cast<std::uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry->size) return std::nullopt;
  return Asset{std::move(bytes), entry->media_type};
}

}  // namespace ramifex::shell
