/*
 * Draws new record identifiers from libsodium's random generator and checks the form of given
 * ones, not whether such a record exists.
 */
#include "core/model/ids.hpp"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>

namespace ramifex::model {

namespace {

void ensure_sodium() {
  // sodium_init is idempotent and thread-safe; the static makes it run once.
  static const bool ready = [] {
    // Only a negative result is failure; 1 means already initialised.
    if (sodium_init() < 0) {
      std::fputs("ramifex: the random number generator could not start\n", stderr);
      std::abort();
    }
    return true;
  }();
  (void)ready;
}

bool is_id_character(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string new_id(char prefix) {
  ensure_sodium();
  std::string id;
  id.reserve(ID_LENGTH);
  id.push_back(prefix);
  id.push_back('_');
  while (id.size() < ID_LENGTH) {
    // randombytes_uniform avoids the bias a plain remainder would bring, since 256 is not a
    // multiple of 36.
    id.push_back(ID_ALPHABET[randombytes_uniform(static_cast<uint32_t>(ID_ALPHABET.size()))]);
  }
  return id;
}

bool is_valid_id(std::string_view text, char prefix) {
  // Must come first: it keeps the indexing and substr below in range.
  if (text.size() != ID_LENGTH) return false;
  if (text[0] != prefix) return false;
  if (text[1] != '_') return false;
  for (char c : text.substr(2)) {
    if (!is_id_character(c)) return false;
  }
  return true;
}

}  // namespace ramifex::model
