/*
 * Checks which addresses count as openable, and that opening a refused one returns the refusal
 * text as its error.
 */
#include "platform/opener/opener.hpp"

#include <gtest/gtest.h>

namespace ramifex::opener {
namespace {

TEST(Opener, OnlyWebMailAndPhoneLinksMayOpen) {
  struct Case {
    std::string_view url;
    bool openable;
  };
  const Case cases[] = {
      {"http://example.com", true},       {"https://example.com/a?b", true}, {"mailto:a@example.com", true},
      {"tel:+491234", true},              {"HTTPS://example.com", false},    {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},     {"ftp://example.com", false},      {"https:/example.com", false},
      {" https://example.com", false},    {"smb://host/share", false},       {"", false},
      {"/usr/bin/gnome-terminal", false}, {"mailto", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_openable_url(c.url), c.openable) << c.url;
}

TEST(Opener, ARefusedAddressIsNeverHandedOn) {
  auto result = open_url("file:///etc/passwd");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), url_refused_text("file:///etc/passwd"));
}

}  // namespace
}  // namespace ramifex::opener
