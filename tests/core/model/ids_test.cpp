#include "core/model/ids.hpp"

#include <gtest/gtest.h>

#include <set>

namespace ramifex::model {
namespace {

TEST(NewId, HasThePrefixAnUnderscoreAndTwelveAlphabetCharacters) {
  const std::string id = new_id('m');
  ASSERT_EQ(id.size(), 14u);
  EXPECT_EQ(id[0], 'm');
  EXPECT_EQ(id[1], '_');
  for (char c : id.substr(2)) EXPECT_NE(ID_ALPHABET.find(c), std::string_view::npos) << c;
  EXPECT_TRUE(is_valid_id(id, 'm'));
  EXPECT_FALSE(is_valid_id(id, 't'));
}

TEST(NewId, UsesEveryCharacterOfTheAlphabetAtEveryPosition) {
  // 36 characters at 12 positions: 4,000 draws leave any one cell empty with odds of
  // about 12*36*(35/36)^4000, far below anything a run will meet.
  std::set<std::pair<int, char>> seen;
  for (int i = 0; i < 4000; ++i) {
    const std::string id = new_id('b');
    for (int p = 2; p < 14; ++p) seen.insert({p, id[p]});
  }
  EXPECT_EQ(seen.size(), 12u * 36u);
}

TEST(IsValidId, JudgesBytes) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"t_abcdefghij09", true},
      {"t_abcdefghij0", false},     // 13 bytes
      {"t_abcdefghij012", false},   // 15 bytes
      {"t-abcdefghij09", false},    // "-" for "_"
      {"t_ABCDEFGHIJ09", false},    // upper case after the underscore
      {"T_abcdefghij09", false},    // upper-case prefix
      {"m_abcdefghij09", false},    // another kind
      {"t_abcdefghij\xc3\xa9", false},  // non-ASCII, still 14 bytes
      {std::string("t_abcdefghij0\0", 14), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_id(c.text, 't'), c.valid) << c.text;
}

}  // namespace
}  // namespace ramifex::model
