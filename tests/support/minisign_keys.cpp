/*
 * Drives the `minisign` command line tool: the constructor leaves a key pair in the folder, and
 * the other methods read the public key back or sign bytes through files beside it.
 */
#include "tests/support/minisign_keys.hpp"

#include <sodium.h>

#include <fmt/format.h>

#include "tests/support/quiet_command.hpp"

namespace ramifex::testing {

std::string base64(std::string_view bytes) {
  // The encoded length counts the closing NUL: 3 bytes need 4 characters, so 5 here and 4 after
  // the resize.
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

MinisignKeys::MinisignKeys() {
  // -W makes a key without a password, so later signing has nothing to ask for.
  run_quietly(fmt::format("minisign -G -W -p '{}' -s '{}'", (folder_ / "k.pub").string(), (folder_ / "k.key").string()),
              "minisign");
}

std::string MinisignKeys::configured_key() const { return base64(read_file(folder_ / "k.pub")); }

std::string MinisignKeys::sign(std::string_view bytes, std::string_view trusted_comment, bool legacy) const {
  const auto file = folder_ / "signed";
  const auto signature = folder_ / "signed.minisig";
  write_file(file, bytes);
  // The comment sits between single quotes in a shell command, so it must hold no single quote
  // itself.
  run_quietly(fmt::format("minisign -S {} -s '{}' -m '{}' -x '{}' -t '{}'", legacy ? "-l" : "",
                          (folder_ / "k.key").string(), file.string(), signature.string(), trusted_comment),
              "minisign");
  return read_file(signature);
}

}  // namespace ramifex::testing
