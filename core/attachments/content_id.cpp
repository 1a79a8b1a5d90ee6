/*
 * Derives an attachment's identifier from its bytes with SHA-256. Pieces go to update in order and
 * finish turns the digest into text; attachment_id_of does both for content held in memory, so
 * equal bytes give equal identifiers however they were split.
 */
#include "core/attachments/content_id.hpp"

#include <openssl/evp.h>

#include <array>

#include <fmt/format.h>

namespace ramifex::attachments {

// OpenSSL's digest uses the processor's SHA instructions where it has them.
struct ContentIdHasher::Digest {
  Digest() : context(EVP_MD_CTX_new()) { EVP_DigestInit_ex(context, EVP_sha256(), nullptr); }
  ~Digest() { EVP_MD_CTX_free(context); }
  EVP_MD_CTX* context;
};

ContentIdHasher::ContentIdHasher() : digest_(std::make_unique<Digest>()) {}

// Defined here because unique_ptr needs the complete Digest to delete it.
ContentIdHasher::~ContentIdHasher() = default;

void ContentIdHasher::update(std::string_view bytes) {
  EVP_DigestUpdate(digest_->context, bytes.data(), bytes.size());
}

std::string ContentIdHasher::finish() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(digest_->context, digest.data(), &length);
  std::string id = "a-";
  // Two digits per byte, so 0x0a gives "0a" and the length stays fixed.
  for (std::size_t i = 0; i < 8; ++i) id += fmt::format("{:02x}", digest[i]);
  return id;
}

std::string attachment_id_of(std::string_view content) {
  ContentIdHasher hasher;
  hasher.update(content);
  return hasher.finish();
}

}  // namespace ramifex::attachments
