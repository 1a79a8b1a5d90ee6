#include "tests/support/minisign_keys.hpp"

#include <sodium.h>

#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

namespace ramifex::testing {

namespace {

void run(const std::string& command) {
  if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("minisign failed: " + command);
  }
}

}  // namespace

std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

MinisignKeys::MinisignKeys() {
  run(fmt::format("minisign -G -W -p '{}' -s '{}'", (folder_ / "k.pub").string(), (folder_ / "k.key").string()));
}

std::string MinisignKeys::configured_key() const { return base64(read_file(folder_ / "k.pub")); }

std::string MinisignKeys::sign(std::string_view bytes, std::string_view trusted_comment, bool legacy) const {
  const auto file = folder_ / "signed";
  const auto signature = folder_ / "signed.minisig";
  write_file(file, bytes);
  run(fmt::format("minisign -S {} -s '{}' -m '{}' -x '{}' -t '{}'", legacy ? "-l" : "", (folder_ / "k.key").string(),
                  file.string(), signature.string(), trusted_comment));
  return read_file(signature);
}

}  // namespace ramifex::testing
