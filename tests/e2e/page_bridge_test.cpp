// The page bridge and the lock-down on the real window: unknown names, a sandboxed frame,
// and remote addresses.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_session.hpp"
#include "tests/e2e/remote_stand_in.hpp"

namespace ramifex::testing {
namespace {

class PageBridge : public SharedAppTest {};

TEST_F(PageBridge, UnknownNamesAreNotFound) {
  for (const char* name : {"x", "Message_send", "message_send ", "shell:launch", "plugin:updater|check"}) {
    SCOPED_TRACE(name);
    auto reply = app_->invoke(name);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], std::string("Command ") + name + " not found");
  }
}

// Set-up has run before the page's first command: the dispatcher answers from PendingOpen,
// empty when the launch named no canvas.
TEST_F(PageBridge, NoOpenRequestWaitsAfterAPlainLaunch) {
  auto reply = app_->invoke("open_request_take");
  EXPECT_EQ(reply["ok"], true) << reply.dump();
  EXPECT_TRUE(reply["value"].is_null()) << reply.dump();
}

TEST_F(PageBridge, OpeningAnAddressOtherThanWebMailOrPhoneIsRefused) {
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.invalid/"}) {
    SCOPED_TRACE(url);
    auto reply = app_->invoke("shell:open_url", {{"url", url}});
    EXPECT_EQ(reply["ok"], false);
  }
}

// A frame like the ones model-written pictures will run in: its script cannot see the
// transport, and its request for a port is never answered, while the top frame's is.
TEST_F(PageBridge, SandboxedFrameCannotReachTheBridge) {
  app_->run_async(R"js(
    const done = arguments[arguments.length - 1];
    window.__portsSeen = [];
    window.addEventListener("message", (event) => {
      if (event.data && event.data.ramifexBridge === "port") window.__portsSeen.push(event.data.nonce);
    });
    const frame = document.createElement("iframe");
    frame.id = "picture";
    frame.setAttribute("sandbox", "allow-scripts");
    frame.srcdoc = "<p>picture</p>";
    frame.onload = () => done(true);
    document.body.appendChild(frame);
  )js");
  auto frame = app_->session().find_element("#picture");
  ASSERT_TRUE(frame) << frame.error();
  ASSERT_TRUE(app_->session().switch_to_frame(*frame));
  auto inside = app_->run(R"js(
    let posted = "no error";
    try { window.webkit.messageHandlers.ramifex.postMessage("{}"); } catch (error) { posted = String(error); }
    parent.postMessage({ ramifexBridge: "connect", nonce: "from-frame" }, "*");
    return { webkit: typeof window.webkit, posted, origin: String(window.origin) };
  )js");
  ASSERT_TRUE(app_->session().switch_to_frame(nullptr));
  EXPECT_EQ(inside["webkit"], "undefined");
  EXPECT_NE(inside["posted"], "no error");
  EXPECT_EQ(inside["origin"], "null");

  // The frame's request went first; the top frame's answer proves it was looked at.
  auto seen = app_->run_async(R"js(
    const done = arguments[arguments.length - 1];
    window.addEventListener("message", (event) => {
      if (event.data && event.data.ramifexBridge === "port" && event.data.nonce === "from-top") {
        done(window.__portsSeen);
      }
    });
    window.postMessage({ ramifexBridge: "connect", nonce: "from-top" }, location.origin);
  )js");
  EXPECT_EQ(seen, nlohmann::json({"from-top"}));
}

// A loopback listener stands in for a remote host: nothing the page does may reach it, and
// the page stays where it is.
TEST_F(PageBridge, RemoteAddressesAreNeitherLoadedNorNavigatedTo) {
  RemoteStandIn stand_in;
  std::string remote = stand_in.url() + "/";

  auto attempts = app_->run_async(R"js(
    const [remote, done] = arguments;
    (async () => {
      let fetched = "loaded";
      try { await fetch(remote); } catch (error) { fetched = "refused"; }
      const opened = window.open(remote);
      const image = await new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve("loaded");
        img.onerror = () => resolve("refused");
        img.src = remote + "image.png";
      });
      done({ fetched, opened: opened === null ? "refused" : "opened", image });
    })();
  )js",
                                  nlohmann::json::array({remote}));
  EXPECT_EQ(attempts, nlohmann::json({{"fetched", "refused"}, {"opened", "refused"}, {"image", "refused"}}));

  // Link clicks of the top frame are left out: WebKit opens a connection (no request) to a
  // clicked link's host before the shell refuses the navigation; the page's own links go
  // through its open-URL operation instead.
  app_->run("location.href = arguments[0];", nlohmann::json::array({remote}));
  auto url = app_->session().current_url();
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(*url, kPageUrl);
  EXPECT_EQ(app_->run("return document.querySelector('main.start') !== null;"), true);

  EXPECT_FALSE(stand_in.contacted()) << "something connected to " << remote;
}

}  // namespace
}  // namespace ramifex::testing
