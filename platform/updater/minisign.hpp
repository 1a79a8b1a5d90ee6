// Minisign signatures checked with libsodium: the key of a public-key file, a signature file
// (prehashed Ed25519 over the file's BLAKE2b-512, a trusted comment signed in turn), and the
// hash of a file made while its bytes arrive.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <sodium.h>

namespace ramifex::updater {

using KeyId = std::array<std::uint8_t, 8>;
using FileHash = std::array<std::uint8_t, 64>;

struct MinisignKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// `configured`: base64 of a whole public-key file (its second line holds the key).
std::expected<MinisignKey, std::string> parse_public_key(std::string_view configured);
// The text of a signature file.
std::expected<MinisignSignature, std::string> parse_signature(std::string_view file_text);
// Standard base64 with padding; none when the text is not exactly that.
std::expected<std::string, std::string> decode_base64(std::string_view text);

// BLAKE2b-512 of a file, fed piece by piece.
class FileHasher {
 public:
  FileHasher();
  void update(std::string_view bytes);
  FileHash finish();

 private:
  crypto_generichash_state state_{};
};

// In order: the key ids match, the signature covers the file's hash, the global signature
// covers signature and trusted comment, and the comment names `version` ("version:{v}" among
// its tab-separated fields).
std::expected<void, std::string> verify_signature(const MinisignKey& key, const MinisignSignature& signature,
                                                  const FileHash& file_hash, std::string_view version);

}  // namespace ramifex::updater
