#pragma once
// A minisign key pair made with the `minisign` program in a folder of its own, and signatures
// of given bytes with a trusted comment, modern or legacy, as a release would carry them.
#include <string>
#include <string_view>

#include "tests/support/temp_dir.hpp"

namespace ramifex::testing {

class MinisignKeys {
 public:
  MinisignKeys();

  // The form a build is configured with: base64 of the whole public-key file.
  std::string configured_key() const;
  // The text of the signature file of `bytes`.
  std::string sign(std::string_view bytes, std::string_view trusted_comment, bool legacy = false) const;

 private:
  TempDir folder_;
};

// Standard base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace ramifex::testing
