/*
 * Pins down what the web view may load: which addresses it may navigate to, and the content
 * security policies for the page and for pictures. The navigation check is run over a table of
 * addresses. The policies are searched as text, both for directives they must hold and for sources
 * that may appear nowhere in them.
 */
#include "platform/shell/content_policy.hpp"

#include <array>

#include <gtest/gtest.h>

namespace ramifex::shell {
namespace {

TEST(ContentPolicy, OnlyThePageOriginPicturesAndInlineFrameDocumentsMayLoad) {
  struct Case {
    std::string_view uri;
    bool allowed;
  };
  const Case cases[] = {
      {"ramifex://app/index.html", true},
      {"ramifex://app/", true},
      {"about:srcdoc", true},
      {"about:blank", true},
      {"ramifex-picture://picture/PGI-aGk8L2I-", true},
      {"ramifex-picture://other/PGI-", false},
      {"ramifex-picture:", false},
      {"ramifex://app", false},
      {"ramifex://app.evil/index.html", false},
      {"ramifex://apps/index.html", false},
      {"ramifex://other/index.html", false},
      {"https://example.com/", false},
      {"http://127.0.0.1:8080/", false},
      {"file:///etc/passwd", false},
      {"data:text/html,hi", false},
      {"blob:ramifex://app/1", false},
      {"javascript:alert(1)", false},
      {"about:config", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_allowed_navigation(c.uri), c.allowed) << c.uri;
}

TEST(ContentPolicy, ThePolicyAllowsNoRemoteLoadAndNamesTheScriptHashes) {
  std::array<std::string_view, 2> hashes{"'sha256-A'", "'sha256-B'"};
  std::string policy = content_security_policy(hashes);
  EXPECT_NE(policy.find("default-src 'self';"), std::string::npos);
  EXPECT_NE(policy.find("script-src 'self' 'sha256-A' 'sha256-B';"), std::string::npos);
  EXPECT_NE(policy.find("frame-src ramifex-picture:;"), std::string::npos);
  EXPECT_NE(policy.find("object-src 'none'"), std::string::npos);
  // These are searched for in the whole policy, so a loose source fails the test in whichever
  // directive it stands.
  for (std::string_view loose : {"*", "http:", "https:", "'unsafe-eval'", "ws:"}) {
    EXPECT_EQ(policy.find(loose), std::string::npos) << loose;
  }
  EXPECT_EQ(page_address("index.html"), "ramifex://app/index.html");
}

TEST(ContentPolicy, PicturesRunTheirOwnInlineCodeAndReachNothing) {
  std::string_view policy = picture_content_security_policy();
  EXPECT_NE(policy.find("default-src 'none';"), std::string::npos);
  EXPECT_NE(policy.find("script-src 'unsafe-inline';"), std::string::npos);
  // Unlike the page, a picture may not name 'self'. With connect-src absent, connections fall back
  // to default-src 'none'; a connect-src directive would replace that fallback.
  for (std::string_view loose : {"*", "http:", "https:", "'self'", "'unsafe-eval'", "ws:", "connect-src"}) {
    EXPECT_EQ(policy.find(loose), std::string::npos) << loose;
  }
}

}  // namespace
}  // namespace ramifex::shell
