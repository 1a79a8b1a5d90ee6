// The application's dialogs through the desktop portal: what the page asks the system's file
// chooser for.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_session.hpp"
#include "tests/e2e/fake_portal.hpp"
#include "tests/support/eventually.hpp"

namespace ramifex::testing {
namespace {

class DesktopPortal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(portal_.ready());
    app_.launch();
    ASSERT_EQ(app_.wait_for("return document.querySelector('main.start .start-panel') !== null;"), true);
  }
  FakePortal portal_;
  AppDriver app_{kPortalEnvironment};
};

TEST_F(DesktopPortal, OpenCanvasAsksForOneFolderAndACancelChangesNothing) {
  app_.click(".start-secondary");
  ASSERT_TRUE(eventually([&] { return portal_.chooser_requests().size() == 1; }));
  EXPECT_EQ(portal_.chooser_requests()[0],
            nlohmann::json({{"method", "OpenFile"},
                            {"title", "Open canvas"},
                            {"directory", true},
                            {"folder", nullptr},
                            {"filters", nlohmann::json::array()}}));
  // The cancelled dialog's answer has reached the page once a later call is answered.
  app_.invoke("shell:documents_dir");
  EXPECT_EQ(app_.run("return window.__ramifexTest.store.getState().view;"), nullptr);
  EXPECT_EQ(app_.run("return document.querySelector('main.start') !== null;"), true);
}

}  // namespace
}  // namespace ramifex::testing
