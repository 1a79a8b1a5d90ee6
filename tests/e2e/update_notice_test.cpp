// The update notice in the real window: each status as the updater reports it, "Later" until a
// check the user asked for, and a restart the native side refuses. The statuses are set in the
// page's update store, as "update:changed" would.
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_session.hpp"

namespace ramifex::testing {
namespace {

// The status travels as the script's first argument, not as part of its text, so an apostrophe
// such as the one in "doesn't" needs no escaping.
constexpr const char* kSetStatus = "window.__ramifexTest.updates.getState().setStatus(arguments[0]);";

// Null stands for a window without the notice, so the same script serves to wait for it and to
// show it is gone. A notice without a notes element still gives an object, with null as its notes.
// A button goes by its aria-label if it has one, otherwise by its text.
constexpr const char* kNotice = R"js(
const notice = document.querySelector(".update-banner[role=status]");
if (!notice) return null;
const style = getComputedStyle(notice);
return { text: notice.querySelector(".update-banner-text").textContent,
         notes: notice.querySelector(".update-banner-notes")?.textContent ?? null,
         buttons: [...notice.querySelectorAll("button")].map((b) => b.getAttribute("aria-label") ?? b.textContent),
         fontSize: style.fontSize, padding: style.padding, height: notice.getBoundingClientRect().height };
)js";

class UpdateNotice : public SharedAppTest {
 protected:
  // The outer array is the script's argument list: wrapped in it, the status arrives whole as
  // arguments[0].
  void show(const nlohmann::json& status) { app_->run(kSetStatus, nlohmann::json::array({status})); }
};

TEST_F(UpdateNotice, ShowsEachStatus) {
  const nlohmann::json ready = {{"kind", "ready"}, {"version", "0.2.0"}, {"notes", "Faster start and a calmer graph."}};
  show(ready);
  auto notice = app_->wait_for(kNotice);
  ASSERT_TRUE(notice.is_object());
  // The text element's textContent takes in the notes as well and joins them without a space,
  // hence "update.Faster".
  EXPECT_EQ(notice["text"], "Ramifex 0.2.0 is ready. Restart to update.Faster start and a calmer graph.");
  EXPECT_EQ(notice["notes"], "Faster start and a calmer graph.");
  EXPECT_EQ(notice["buttons"], nlohmann::json({"Restart", "Later"}));
  EXPECT_EQ(notice["fontSize"], "13px");
  EXPECT_EQ(notice["padding"], "8px 16px");
  app_->save_screenshot("update-ready");

  // The second button is "Later", by the order checked above.
  app_->click(".update-banner button:nth-of-type(2)");
  EXPECT_EQ(app_->run(kNotice), nullptr);
  // The same version reported again must not undo "Later"; the check with manual set, below,
  // brings the notice back.
  show(ready);
  EXPECT_EQ(app_->run(kNotice), nullptr);
  show({{"kind", "checking"}, {"manual", true}});
  EXPECT_EQ(app_->wait_for(kNotice)["text"], "Checking for updates…");
  show(ready);
  EXPECT_EQ(app_->wait_for(kNotice)["buttons"], nlohmann::json({"Restart", "Later"}));

  show({{"kind", "upToDate"}, {"version", "0.1.2"}});
  EXPECT_EQ(app_->wait_for(kNotice)["text"], "Ramifex is up to date (0.1.2).");
  app_->save_screenshot("update-up-to-date");
  show({{"kind", "failed"}, {"message", "The update feed's signature doesn't match."}});
  EXPECT_EQ(app_->wait_for(kNotice)["text"], "Couldn't check for updates: The update feed's signature doesn't match.");
  app_->save_screenshot("update-failed");
  app_->click(".update-dismiss");
  EXPECT_EQ(app_->run(kNotice), nullptr);
}

TEST_F(UpdateNotice, ARefusedRestartIsWithdrawnWithItsReason) {
  show({{"kind", "ready"}, {"version", "0.2.0"}, {"notes", nullptr}});
  ASSERT_TRUE(app_->wait_for(kNotice).is_object());
  app_->click(".update-banner .update-primary");
  // No update was downloaded: the native side refuses, and the notice offers the restart again.
  auto banner = app_->wait_for("return document.querySelector('.banner[role=alert] .banner-text')?.textContent;");
  ASSERT_TRUE(banner.is_string());
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the reason after it open.
  EXPECT_EQ(banner.get<std::string>().rfind("Couldn't restart: ", 0), 0u) << banner;
  EXPECT_EQ(app_->wait_for(kNotice)["buttons"], nlohmann::json({"Restart", "Later"}));
  // The alert is dismissed and the store set to idle, so that neither state outlives the test.
  app_->click(".banner-dismiss");
  app_->run(kSetStatus, nlohmann::json::array({{{"kind", "idle"}}}));
}

}  // namespace
}  // namespace ramifex::testing
