#pragma once
// The identifier an attachment takes from its content, so that the same bytes are stored once
// whatever the file was called.
#include <memory>
#include <string>
#include <string_view>

namespace ramifex::attachments {

// Hashes a content piece by piece as it is read, while each piece is still in the cache.
class ContentIdHasher {
 public:
  ContentIdHasher();
  ~ContentIdHasher();
  ContentIdHasher(const ContentIdHasher&) = delete;
  ContentIdHasher& operator=(const ContentIdHasher&) = delete;

  void update(std::string_view bytes);
  // The identifier of everything given so far; the hasher is spent afterwards.
  std::string finish();

 private:
  struct Digest;
  std::unique_ptr<Digest> digest_;
};

// "a-" and the first 8 bytes of the content's SHA-256 as 16 lower-case hexadecimal digits.
std::string attachment_id_of(std::string_view content);

}  // namespace ramifex::attachments
