#include "platform/shell/page_scheme.hpp"

#include <gtest/gtest.h>

namespace ramifex::shell {
namespace {

TEST(PictureScheme, TheAddressCarriesTheDocumentInBase64url) {
  struct Case {
    std::string_view uri;
    std::optional<std::string> document;
  };
  const Case cases[] = {
      {"ramifex-picture://picture/PGI-aGk8L2I-", "<b>hi</b>"},
      // "é?>" uses both letters that differ from plain base64.
      {"ramifex-picture://picture/w6k_Pg", "\xC3\xA9?>"},
      {"ramifex-picture://picture/", ""},
      {"ramifex-picture://picture/PGI+aGk8L2I+", std::nullopt},
      {"ramifex-picture://picture/PGI=", std::nullopt},
      {"ramifex-picture://picture/P", std::nullopt},
      {"ramifex-picture://elsewhere/PGI-", std::nullopt},
      {"ramifex://app/PGI-", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(picture_document(c.uri), c.document) << c.uri;
}

}  // namespace
}  // namespace ramifex::shell
