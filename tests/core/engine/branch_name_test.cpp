/*
 * Checks how a branch gets its name from the markdown of a block. The first test feeds in markdown
 * and expects plain words, cut after six with an ellipsis. The second feeds in blocks with no
 * letter or digit, which take their name from the parent.
 */
#include "core/ops/branch_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ramifex::ops {
namespace {

// Leading markers are peeled off one after another, so "> - [x] 3) done _item_" gives "done item".
// Text that only resembles a marker stays: seven hashes, "#Tag" without a space, or a bare "42".
// Exactly six words get no ellipsis.
TEST(BranchName, CleansMarkdownAndKeepsSixWords) {
  struct Case {
    const char* md;
    const char* name;
  };
  const std::vector<Case> cases = {
      {"## Pricing **options** for teams", "Pricing options for teams"},
      {"1. [Read the docs](https://example.com/docs) `now` and then try all seven more words",
       "Read the docs now and then…"},
      {"one two three four five six seven eight", "one two three four five six…"},
      {"one two three four five six", "one two three four five six"},
      {"####### word", "####### word"},
      {"#Tag words", "#Tag words"},
      {"42", "42"},
      {"> - [x] 3) done _item_", "done item"},
      {">> quoted twice", "quoted twice"},
      {"  * nested\n  + next", "nested + next"},
      {"```python\nprint(1)\n```", "print(1)"},
      {"   ~~~\ncode line\r\n~~~", "code line"},
      {"![alt text](pic.png) caption", "alt text caption"},
      {"[open link](never closed", "open link"},
      {"a]b[c", "abc"},
      {"~~gone~~ *_x_*", "gone x"},
      {"Über straße", "Über straße"},
      {"١٢٣", "١٢٣"},
  };
  for (const Case& c : cases) EXPECT_EQ(branch_name(c.md, "Parent"), c.name) << c.md;
}

TEST(BranchName, FallsBackToTheParentNameWithoutLettersOrDigits) {
  for (const char* md : {"```\n```", "---", "", "   ", "** __ ~~", "`!?`", "- "}) {
    EXPECT_EQ(branch_name(md, "Ideas"), "Branch of Ideas") << md;
  }
}

}  // namespace
}  // namespace ramifex::ops
