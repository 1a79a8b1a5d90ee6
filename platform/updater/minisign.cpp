#include "platform/updater/minisign.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ramifex::updater {

namespace {

constexpr std::string_view kBadKey = "The update key is not a minisign public key.";
constexpr std::string_view kBadSignature = "The update's signature is not a minisign signature.";
constexpr std::string_view kLegacySignature = "The update's signature is of the legacy kind, which is not accepted.";
constexpr std::string_view kOtherKey = "The update was signed with another key.";
constexpr std::string_view kFileMismatch = "The update's signature does not match the downloaded file.";
constexpr std::string_view kCommentMismatch = "The update's trusted comment is not signed by the update key.";
constexpr std::string_view kOtherVersion = "The update's signature was made for another version.";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  sodium_ready();
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected(std::string("not base64"));
  }
  bytes.resize(length);
  return bytes;
}

std::expected<MinisignKey, std::string> parse_public_key(std::string_view configured) {
  auto file = decode_base64(configured);
  if (!file) return std::unexpected(std::string(kBadKey));
  const auto lines = lines_of(*file);
  if (lines.size() < 2) return std::unexpected(std::string(kBadKey));
  auto bytes = decode_base64(lines[1]);
  if (!bytes || bytes->size() != 42 || bytes->substr(0, 2) != "Ed") return std::unexpected(std::string(kBadKey));
  MinisignKey key;
  copy_into(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_into(key.public_key, std::string_view(*bytes).substr(10, 32));
  return key;
}

std::expected<MinisignSignature, std::string> parse_signature(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() < 4 || !lines[2].starts_with(kTrustedPrefix)) return std::unexpected(std::string(kBadSignature));
  auto signature_bytes = decode_base64(lines[1]);
  auto global_bytes = decode_base64(lines[3]);
  if (!signature_bytes || signature_bytes->size() != 74 || !global_bytes || global_bytes->size() != 64) {
    return std::unexpected(std::string(kBadSignature));
  }
  const std::string_view algorithm = std::string_view(*signature_bytes).substr(0, 2);
  if (algorithm == "Ed") return std::unexpected(std::string(kLegacySignature));
  if (algorithm != "ED") return std::unexpected(std::string(kBadSignature));
  MinisignSignature signature;
  copy_into(signature.key_id, std::string_view(*signature_bytes).substr(2, 8));
  copy_into(signature.signature, std::string_view(*signature_bytes).substr(10, 64));
  signature.trusted_comment = lines[2].substr(kTrustedPrefix.size());
  copy_into(signature.global_signature, *global_bytes);
  return signature;
}

FileHasher::FileHasher() {
  sodium_ready();
  crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void FileHasher::update(std::string_view bytes) {
  crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

FileHash FileHasher::finish() {
  FileHash hash{};
  crypto_generichash_final(&state_, hash.data(), hash.size());
  return hash;
}

std::expected<void, std::string> verify_signature(const MinisignKey& key, const MinisignSignature& signature,
                                                  const FileHash& file_hash, std::string_view version) {
  sodium_ready();
  if (key.key_id != signature.key_id) return std::unexpected(std::string(kOtherKey));
  if (crypto_sign_verify_detached(signature.signature.data(), file_hash.data(), file_hash.size(),
                                  key.public_key.data()) != 0) {
    return std::unexpected(std::string(kFileMismatch));
  }
  std::string signed_part(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  signed_part += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(),
                                  key.public_key.data()) != 0) {
    return std::unexpected(std::string(kCommentMismatch));
  }
  const std::string wanted = "version:" + std::string(version);
  std::string_view rest = signature.trusted_comment;
  while (true) {
    const std::size_t tab = rest.find('\t');
    if (rest.substr(0, tab) == wanted) return {};
    if (tab == std::string_view::npos) break;
    rest.remove_prefix(tab + 1);
  }
  return std::unexpected(std::string(kOtherVersion));
}

}  // namespace ramifex::updater
