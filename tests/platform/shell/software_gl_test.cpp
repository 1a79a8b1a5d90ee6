#include "platform/shell/software_gl.hpp"

#include <fstream>

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "tests/support/temp_dir.hpp"

namespace ramifex::shell {
namespace {

TEST(SoftwareGl, DrawsInSoftwareWhenForcedOrWithoutARenderNode) {
  testing::TempDir root;
  const auto missing = root.path() / "missing";
  const auto empty = root.path() / "empty";
  const auto card_only = root.path() / "card-only";
  const auto with_render = root.path() / "with-render";
  std::filesystem::create_directories(empty);
  std::filesystem::create_directories(card_only);
  std::filesystem::create_directories(with_render);
  std::ofstream(card_only / "card0");
  std::ofstream(with_render / "card0");
  std::ofstream(with_render / "renderD128");
  struct Case {
    const char* always_software;
    std::filesystem::path dri;
    bool software;
  };
  const Case cases[] = {
      {nullptr, with_render, false}, {"0", with_render, false},   {"false", with_render, false},
      {"", with_render, false},      {"1", with_render, true},    {"TRUE", with_render, true},
      {"yes", with_render, true},    {nullptr, missing, true},    {nullptr, empty, true},
      {nullptr, card_only, true},    {"0", card_only, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gl_draws_in_software(c.always_software, c.dri), c.software)
        << (c.always_software ? c.always_software : "(unset)") << " " << c.dri.filename();
  }
}

// The setting is named by the engine: an engine that renamed it would quietly leave every frame
// redrawn whole.
TEST(SoftwareGl, TheEngineKnowsTheDamageOnlyCompositing) {
  WebKitFeature* feature = damage_only_compositing();
  EXPECT_NE(feature, nullptr);
  if (feature != nullptr) webkit_feature_unref(feature);
}

}  // namespace
}  // namespace ramifex::shell
