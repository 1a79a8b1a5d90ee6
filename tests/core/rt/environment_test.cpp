/*
 * Checks that an environment keeps one entry per name and finds values by the whole name. The
 * table test builds a start state through set, applies one change and compares the full entry
 * list, so order counts as well as content; the other test looks names up with get.
 */
#include "core/rt/environment.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ramifex::rt {
namespace {

TEST(Environment, SetAndRemoveLeaveOneEntryPerName) {
  struct Case {
    const char* name;
    std::vector<std::string> start;
    std::function<void(Environment&)> change;
    std::vector<std::string> expected;
  };
  auto from = [](const std::vector<std::string>& entries) {
    Environment environment;
    for (const std::string& entry : entries) {
      // Splits at the first '=': "A=1" gives A and 1. An entry needs one, since without it the
      // whole text would become both name and value.
      const auto equals = entry.find('=');
      environment.set(entry.substr(0, equals), entry.substr(equals + 1));
    }
    return environment;
  };
  const Case cases[] = {
      {"set adds at the end", {"A=1"}, [](Environment& e) { e.set("B", "2"); }, {"A=1", "B=2"}},
      {"set replaces and moves to the end", {"A=1", "B=2"}, [](Environment& e) { e.set("A", "3"); },
       {"B=2", "A=3"}},
      {"later set wins", {}, [](Environment& e) { e.set("A", "1").set("A", "2"); }, {"A=2"}},
      {"empty value is kept", {}, [](Environment& e) { e.set("A", ""); }, {"A="}},
      {"remove", {"A=1", "B=2"}, [](Environment& e) { e.remove("A"); }, {"B=2"}},
      {"remove of an absent name", {"A=1"}, [](Environment& e) { e.remove("B"); }, {"A=1"}},
      {"a name that is a prefix of another stays apart", {"AB=1", "A=2"},
       [](Environment& e) { e.remove("A"); }, {"AB=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Environment environment = from(c.start);
    c.change(environment);
    EXPECT_EQ(environment.entries(), c.expected);
  }
}

TEST(Environment, GetFindsTheValueByExactName) {
  Environment environment;
  // PATHX comes first, so a search that compared only the beginning of an entry would answer "no"
  // for PATH.
  environment.set("PATHX", "no").set("PATH", "/bin:/usr/bin").set("EMPTY", "");
  EXPECT_EQ(environment.get("PATH"), "/bin:/usr/bin");
  // A name set to nothing gives an empty string, an absent one nullopt; callers can tell them
  // apart.
  EXPECT_EQ(environment.get("EMPTY"), "");
  EXPECT_EQ(environment.get("PAT"), std::nullopt);
  EXPECT_EQ(environment.get("MISSING"), std::nullopt);
}

}  // namespace
}  // namespace ramifex::rt
