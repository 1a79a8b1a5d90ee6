#include "core/attachments/content_id.hpp"

#include <sodium.h>

#include <array>

#include <fmt/format.h>

namespace ramifex::attachments {

std::string attachment_id_of(std::string_view content) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(content.data()), content.size());
  std::string id = "a-";
  for (std::size_t i = 0; i < 8; ++i) id += fmt::format("{:02x}", digest[i]);
  return id;
}

}  // namespace ramifex::attachments
