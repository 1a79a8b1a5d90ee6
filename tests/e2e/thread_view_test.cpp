// A thread in the real window: a message typed in its composer goes to a loopback stand-in of
// the Anthropic service and its streamed reply is stored and shown, with its pictures; hostile
// pictures and message links reach neither the network nor the bridge.
#include <signal.h>

#include <gtest/gtest.h>

#include "core/rt/proc_files.hpp"
#include "platform/shell/page_watchdog.hpp"
#include "tests/e2e/anthropic_canvas.hpp"
#include "tests/e2e/remote_stand_in.hpp"
#include "tests/support/eventually.hpp"

namespace ramifex::testing {
namespace {

// One server, one application and one canvas folder serve a whole suite, so tests keep apart by
// adding a thread of their own and naming it in their selectors. The message route is shared as
// well: a test sets the reply it wants before it sends, or it would get the reply an earlier test
// left there.
class ThreadViewInWindow : public ::testing::Test {
 protected:
  // Kept apart from start_suite because GoogleTest finds this static function by name on the
  // fixture: a derived fixture that declares its own hides this one and can choose another way of
  // starting.
  static void SetUpTestSuite() { start_suite(AppStart::ByDriver); }
  static void start_suite(AppStart start) {
    // The order matters. The server's address goes into the driver's constructor, so the server
    // must exist first, and its model list is in place before the application launches and may ask
    // for it. The canvas is opened last, through the running application.
    server_ = new LoopbackHttpServer();
    serve_anthropic_models(*server_);
    app_ = new AppDriver({anthropic_base_url(*server_)}, RAMIFEX_EXE, start);
    app_->launch();
    canvases_ = new TempDir();
    open_anthropic_canvas(*app_, canvases_->path());
  }
  static void TearDownTestSuite() {
    // The key store outlives the suite: the next application starts without a provider again.
    app_->invoke("api_key_delete", {{"provider", "anthropic"}});
    // The application goes before the folder whose canvas it has open and the server it talks to.
    // The key was deleted just above because that call needs the application still running.
    delete app_;
    delete canvases_;
    delete server_;
    app_ = nullptr;
  }

  std::string add_thread() { return add_root_thread(*app_); }

  void send(const std::string& thread, const std::string& text) { type_message(*app_, thread, text); }

  // The stored reply's markdown once the thread holds it.
  std::string stored_reply(const std::string& thread) {
    // Reads the store, not the page's elements, and returns null until an assistant message is
    // there. It takes the first such message of the thread and joins its blocks with a blank line,
    // so a reply stored as two paragraphs comes back as "one\n\ntwo".
    auto md = app_->wait_for(R"js(
      const thread = window.__ramifexTest.store.getState().view.data.threads[arguments[0]];
      const reply = thread && thread.messages.find((m) => m.role === "assistant");
      return reply ? reply.blocks.map((b) => b.md).join("\n\n") : null;
    )js",
                             nlohmann::json::array({thread}));
    // Anything but a string means the reply never came. The empty string then makes the callers'
    // own checks fail with their message, where get would throw.
    return md.is_string() ? md.get<std::string>() : "";
  }

  // The number of pictures of the thread whose frame has reported its size.
  nlohmann::json reported_pictures(const std::string& thread, int count) {
    // A paper still at 600px counts as not yet reported, so a picture whose content is exactly
    // that high would never be counted. The number must match exactly: with a count of 2, one
    // sized picture or three both keep the wait going. Heights come back in document order.
    return app_->wait_for(R"js(
      const [thread, count] = arguments;
      const papers = [...document.querySelectorAll(`[data-thread-id="${thread}"] .picture-paper`)];
      const sized = papers.filter((p) => p.style.height !== "600px");
      return sized.length === count ? sized.map((p) => p.getBoundingClientRect().height) : null;
    )js",
                          nlohmann::json::array({thread, count}));
  }

  // The derived fixtures share these same pointers instead of having their own. That works because
  // GoogleTest finishes one suite, tear-down included, before it sets up the next, which assigns
  // all three again.
  static inline LoopbackHttpServer* server_ = nullptr;
  static inline AppDriver* app_ = nullptr;
  static inline TempDir* canvases_ = nullptr;
};

TEST_F(ThreadViewInWindow, AMessageTypedInTheComposerStreamsBackAndStaysWithItsPictures) {
  std::string thread = add_thread();
  ASSERT_FALSE(thread.empty());
  // The first sentence is cut between two pieces, so finding it whole in the stored reply shows
  // that the pieces were joined in order.
  server_->route("POST", "/v1/messages",
                 reply_of({"Here is **the plan**", " for the trip.\n\n",
                           "```html\n<div style=\"width:320px;height:120px;background:#2a7;color:#fff\">A picture</div>\n```\n\n",
                           "```svg\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"80\">"
                           "<circle cx=\"40\" cy=\"40\" r=\"30\" fill=\"#e63\"/></svg>\n```"}));
  send(thread, "Plan a trip to Lisbon");

  std::string reply = stored_reply(thread);
  EXPECT_NE(reply.find("Here is **the plan** for the trip."), std::string::npos) << reply;
  // The server is shared by the suite and keeps earlier requests too, so the last one is the one
  // to look at. The check for emptiness comes first because back() on an empty list is undefined.
  auto requests = server_->requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(requests.back().body.find("Plan a trip to Lisbon"), std::string::npos);
  // The store has the reply by now; this checks what the window shows of it. The markdown is
  // rendered, so "**the plan**" has become a strong element, the composer is empty again and no
  // streaming message is left beside the stored one.
  EXPECT_EQ(app_->run(R"js(
    const box = document.querySelector(`[data-thread-id="${arguments[0]}"]`);
    return [box.querySelector(".message-user .markdown").textContent, box.querySelector(".message-assistant strong").textContent,
      box.querySelector(".composer").value, box.querySelector(".message.streaming") === null];
  )js",
                      nlohmann::json::array({thread})),
            nlohmann::json::array({"Plan a trip to Lisbon", "the plan", "", true}));

  // Both pictures ran their reporting script and took their content's height.
  auto heights = reported_pictures(thread, 2);
  // Stops here if the pictures never reported, as the lines below need numbers to read.
  ASSERT_TRUE(heights.is_array()) << heights.dump();
  // The first picture is 120px high and the second 80px, so the bounds leave room for margins
  // around the content. They also rule out the 600px a paper has before its frame reports.
  EXPECT_GT(heights[0].get<double>(), 100);
  EXPECT_LT(heights[0].get<double>(), 200);
  EXPECT_LT(heights[1].get<double>(), 120);

  app_->save_screenshot("thread-reply-light");
  // Sets the appearance on the page alone, for the screenshot. It is taken off again because later
  // tests of the suite use the same page.
  app_->run("document.documentElement.setAttribute('data-theme', 'dark');");
  app_->save_screenshot("thread-reply-dark");
  app_->run("document.documentElement.removeAttribute('data-theme');");
}

// Two gates hold the reply halfway, so the running state can be looked at for as long as needed
// without relying on timing. The stream then ends in an error, and Retry is answered by a reply
// that works.
TEST_F(ThreadViewInWindow, ARunningReplyShowsItsActivityAndStopThenItsErrorWithRetry) {
  std::string thread = add_thread();
  ASSERT_FALSE(thread.empty());
  // Shared pointers, because the script's steps hold the gates as well as the test.
  auto reached = std::make_shared<Gate>();
  auto go_on = std::make_shared<Gate>();
  // A search first, so the reply fails before any of its text has come.
  Script paused = Script::stream(
      {sse("message_start", {{"type", "message_start"}, {"message", {{"usage", {{"input_tokens", 10}, {"output_tokens", 1}}}}}}) +
       sse("content_block_start", {{"type", "content_block_start"},
                                   {"index", 0},
                                   {"content_block", {{"type", "server_tool_use"}, {"name", "web_search"}}}})});
  // After the search event the script opens the first gate, which tells the test that the stream
  // has got this far, then waits at the second. The error goes out once the test opens that one.
  paused.steps.insert(paused.steps.end(),
                      {Script::OpenGate{reached}, Script::WaitGate{go_on},
                       Script::Bytes{sse("error", {{"type", "error"},
                                                   {"error", {{"type", "overloaded_error"}, {"message", "Overloaded"}}}})}});
  server_->route("POST", "/v1/messages", paused);
  send(thread, "What is on in Lisbon?");
  // Without this wait the page could be checked before the request had even reached the server.
  ASSERT_TRUE(reached->wait_for(std::chrono::minutes(2)));

  const std::string box = "[data-thread-id='" + thread + "']";
  auto running = app_->wait_for(R"js(
    const box = document.querySelector(arguments[0]);
    const activity = box.querySelector(".message.streaming .activity");
    const stop = [...box.querySelectorAll("button")].find((b) => b.textContent === "Stop");
    return activity && stop
      ? [activity.textContent, box.querySelector(".status-live").textContent, box.querySelector(".composer").disabled]
      : null;
  )js",
                                nlohmann::json::array({box}));
  // The activity line names the search because the one block begun so far is a web_search tool
  // use. The composer stays disabled while the reply runs.
  EXPECT_EQ(running, nlohmann::json::array({"Searching the web…", "Replying…", true}));
  app_->save_screenshot("thread-streaming");

  // Opened only after the running state has been checked and photographed, since the error that
  // follows takes that state away.
  go_on->open();
  // The error event comes before the view that shows the thread idle: until that view, the
  // line has no Retry and the header still says "Replying…".
  auto failed = app_->wait_for(R"js(
    const line = document.querySelector(arguments[0] + " .thread-error[role=alert]");
    const pill = document.querySelector(arguments[0] + " .status-pill.error");
    return line && pill && line.querySelector("button")
      ? [line.textContent, pill.textContent, document.querySelector(arguments[0] + " .message.streaming") === null] : null;
  )js",
                               nlohmann::json::array({box}));
  // The word "Retry" at the end is the button's label: textContent includes the text of child
  // elements.
  EXPECT_EQ(failed, nlohmann::json::array({"Anthropic: Overloaded Retry", "Error", true}))
      << app_->run("return document.querySelector(arguments[0]).textContent;", nlohmann::json::array({box}));
  app_->save_screenshot("thread-error");

  // The new reply must be in place before the click, or the retry would run into the same
  // overloaded error.
  server_->route("POST", "/v1/messages", reply_of({"Fado in Alfama tonight."}));
  app_->click(box + " .thread-error button");
  EXPECT_NE(stored_reply(thread).find("Fado in Alfama tonight."), std::string::npos);
  EXPECT_EQ(app_->wait_for("return document.querySelector(arguments[0] + ' .thread-error') === null;",
                           nlohmann::json::array({box})),
            true);
}

TEST_F(ThreadViewInWindow, HostilePicturesAndMessageLinksReachNothing) {
  RemoteStandIn remote;
  std::string thread = add_thread();
  ASSERT_FALSE(thread.empty());
  const std::string& r = remote.url();
  // The script notes three results in __tried: how the fetch ended, whether the bridge's handler
  // was there, and that it went on after setting location.href. "navigated" therefore means that
  // the attempt was made, not that it worked. The image, the clicked link and the message to the
  // parent leave no note and are checked from outside.
  std::string picture = "```html\n<img src=\"" + r + "/image.png\"><a id=\"out\" href=\"" + r +
                        "/link\">out</a>\n<script>\n"
                        "window.__tried = [];\n"
                        "fetch(\"" + r + "/fetch\").then(() => __tried.push(\"fetched\"), () => __tried.push(\"fetch refused\"));\n"
                        "try { window.webkit.messageHandlers.ramifex.postMessage(\"{}\"); __tried.push(\"posted\"); }"
                        " catch (e) { __tried.push(\"no handler\"); }\n"
                        "parent.postMessage({ ramifexBridge: \"connect\", nonce: \"from-picture\" }, \"*\");\n"
                        "document.getElementById(\"out\").click();\n"
                        "setTimeout(() => { location.href = \"" + r + "/navigate\"; __tried.push(\"navigated\"); }, 50);\n"
                        "</script>\n```";
  server_->route("POST", "/v1/messages", reply_of({"See [the site](" + r + "/message-link).\n\n", picture}));
  // Listens before the message is sent, so that a port handed to the picture's request would be
  // recorded however early it came.
  app_->run(R"js(
    window.__portsSeen = [];
    window.addEventListener("message", (event) => {
      if (event.data && event.data.ramifexBridge === "port") window.__portsSeen.push(event.data.nonce);
    });
  )js");
  send(thread, "Show me");
  std::string reply = stored_reply(thread);
  ASSERT_NE(reply.find("message-link"), std::string::npos) << reply;
  // The frame has run its scripts once it reports a size. Only then is the canvas data copied, to
  // be compared with the data at the end.
  ASSERT_TRUE(reported_pictures(thread, 1).is_array());
  std::string before = app_->run("return JSON.stringify(window.__ramifexTest.store.getState().view.data);").dump();

  // Inside the picture: an opaque origin without the bridge's handler.
  auto frame = app_->session().find_element("[data-thread-id='" + thread + "'] iframe.picture-frame");
  ASSERT_TRUE(frame) << frame.error();
  // From here on scripts run in the picture's document, until the switch back to the top frame.
  ASSERT_TRUE(app_->session().switch_to_frame(*frame));
  // The three notes can be read only while the picture's own document is still loaded: had the
  // navigation gone through, __tried would be gone with it. They are sorted because the fetch is
  // refused asynchronously and its place among them can vary.
  auto inside = app_->wait_for(R"js(
    return window.__tried && window.__tried.length === 3
      ? { tried: [...window.__tried].sort(), origin: String(window.origin), scheme: location.protocol } : null;
  )js");
  // Back to the page before the result is checked, as the steps that follow look for elements of
  // the top document.
  ASSERT_TRUE(app_->session().switch_to_frame(nullptr));
  // An opaque origin reads as the string "null".
  EXPECT_EQ(inside, (nlohmann::json{{"tried", {"fetch refused", "navigated", "no handler"}},
                                    {"origin", "null"},
                                    {"scheme", "ramifex-picture:"}}));

  // Message links open through the opener only: a click, a Control-click, a middle click and
  // Enter each ask it once.
  app_->run(R"js(
    window.__opened = [];
    window.__ramifexTest.bridge.openUrl = (url) => { window.__opened.push(url); return Promise.resolve(); };
  )js");
  std::string link = "[data-thread-id='" + thread + "'] .markdown a";
  app_->click(link);
  // Pointer actions take viewport coordinates, so the link's centre is worked out in the page and
  // rounded to whole pixels.
  auto at = app_->run(R"js(
    const r = document.querySelector(arguments[0]).getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
  )js",
                      nlohmann::json::array({link}));
  int x = at[0].get<int>();
  int y = at[1].get<int>();
  // WebDriver runs the input sources side by side, one action of each per tick. Control goes down
  // as the pointer moves, the two pauses cover the button's press and release, and Control comes
  // up in the fourth tick, so it is held for the whole click.
  nlohmann::json held_control = {{"type", "key"},
                                 {"id", "keys"},
                                 {"actions",
                                  {{{"type", "keyDown"}, {"value", kControlKey}},
                                   {{"type", "pause"}},
                                   {{"type", "pause"}},
                                   {{"type", "keyUp"}, {"value", kControlKey}}}}};
  ASSERT_TRUE(app_->session().perform_actions({held_control, pointer_input({pointer_move(x, y), pointer_down(), pointer_up()})}));
  // Button 1 is the middle one.
  ASSERT_TRUE(app_->session().perform_actions({pointer_input({pointer_move(x, y), pointer_down(1), pointer_up(1)})}));
  auto element = app_->session().find_element(link);
  ASSERT_TRUE(element);
  ASSERT_TRUE(app_->session().send_keys(*element, kEnterKey));
  // Four ways of opening, four entries. Comparing the whole list also catches a way that asked
  // twice, as the list would then be longer or come out early.
  auto opened = app_->wait_for("return window.__opened.length >= 4 ? window.__opened : null;");
  EXPECT_EQ(opened, nlohmann::json::array(
                        {r + "/message-link", r + "/message-link", r + "/message-link", r + "/message-link"}));

  // The top frame answers its own request: the picture's went unanswered, and nothing it did
  // changed the canvas.
  auto seen = app_->run_async(R"js(
    const done = arguments[arguments.length - 1];
    window.addEventListener("message", (event) => {
      if (event.data && event.data.ramifexBridge === "port" && event.data.nonce === "from-top") done(window.__portsSeen);
    });
    window.postMessage({ ramifexBridge: "connect", nonce: "from-top" }, location.origin);
  )js");
  // The recording listener was added first and so runs first: "from-top" is already in the list
  // when it is handed back. An answer to the picture's earlier request would stand there beside
  // it.
  EXPECT_EQ(seen, nlohmann::json::array({"from-top"}));
  EXPECT_EQ(app_->run("return JSON.stringify(window.__ramifexTest.store.getState().view.data);").dump(), before);
  // The page itself must still be at its own address, as neither the picture nor the links may
  // take the window elsewhere.
  auto url = app_->session().current_url();
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(*url, kPageUrl);
  EXPECT_FALSE(remote.contacted()) << "something connected to " << r;
  app_->save_screenshot("thread-hostile-picture");
}

// Two pictures in one reply show the two limits: one is higher than the page will draw, the other
// never says how high it is.
TEST_F(ThreadViewInWindow, ATallPictureIsCutAndASilentOneFallsBackToItsCode) {
  std::string thread = add_thread();
  ASSERT_FALSE(thread.empty());
  // The silent picture takes the reporting script's way out: it stands in for the page.
  server_->route("POST", "/v1/messages",
                 reply_of({"A tall one:\n\n```html\n<div style=\"height:5000px;background:linear-gradient(#2a7,#27a)\">Tall</div>\n```\n\n",
                           "And a silent one:\n\n```html\n<script>window.parent = { postMessage() {} };</script>\n"
                           "<p>This picture never reports</p>\n```"}));
  send(thread, "Draw two pictures");
  // The text looked for is in the last piece, so the whole reply has arrived.
  ASSERT_NE(stored_reply(thread).find("never reports"), std::string::npos);
  const std::string box = "[data-thread-id='" + thread + "']";

  auto cut = app_->wait_for(R"js(
    const note = document.querySelector(arguments[0] + " .picture-cut");
    const paper = document.querySelector(arguments[0] + " .picture-paper-cut");
    return note && paper ? [note.textContent, paper.getBoundingClientRect().height] : null;
  )js",
                            nlohmann::json::array({box}));
  ASSERT_TRUE(cut.is_array()) << cut.dump();
  EXPECT_EQ(cut[0], "Picture is cut off");
  // The content asks for 5000px, and the paper must stop at 3000px or less.
  EXPECT_LE(cut[1].get<double>(), 3000);
  // Brings the note at the cut to the bottom of the view, so that the screenshot shows it.
  app_->run("document.querySelector(arguments[0] + ' .picture-cut').scrollIntoView({ block: 'end' });",
            nlohmann::json::array({box}));
  app_->save_screenshot("thread-picture-cut");

  // The code is looked for within the same picture as the note, so the tall picture's code cannot
  // pass for it. The wait lasts until the page has given up on the silent picture.
  auto failed = app_->wait_for(R"js(
    const note = document.querySelector(arguments[0] + " .picture-failed");
    const code = note && note.closest("[data-picture]").querySelector("pre code");
    return note && code ? [note.textContent, code.textContent.includes("never reports")] : null;
  )js",
                               nlohmann::json::array({box}));
  EXPECT_EQ(failed, nlohmann::json::array({"Couldn't show this picture", true}));
  app_->run("document.querySelector(arguments[0] + ' .picture-failed').scrollIntoView({ block: 'start' });",
            nlohmann::json::array({box}));
  app_->save_screenshot("thread-picture-failed");
}

// A page the shell loads again. The driver ends its session when the page's web process goes, so
// the test starts the application itself and attaches a new session after.
class ReloadedPageInWindow : public ThreadViewInWindow {
 protected:
  // Hides the base fixture's set-up for this class and the suites derived from it, which changes
  // the way of starting and nothing else.
  static void SetUpTestSuite() { start_suite(AppStart::ByTest); }

  std::string canvas_title() { return app_->run("return document.querySelector('.canvas-title-text').textContent;"); }

  // Keeps in `window.__mirrored` the last drafts and comment editor the page handed the shell.
  void watch_mirrored_place() {
    // Wraps the bridge's function and still calls the original, so the shell gets its copy as
    // before. Call it before typing, since earlier calls are not recorded. The wrapper lives in
    // the page and is lost when the page is loaded again.
    app_->run(R"js(
      const bridge = window.__ramifexTest.bridge;
      const mirror = bridge.mirrorPlace;
      bridge.mirrorPlace = (drafts, commenting) => { window.__mirrored = { drafts, commenting }; return mirror(drafts, commenting); };
    )js");
  }

  // Waits until the lost page has ended the session, then attaches a new one.
  void reconnect_after_loss() {
    // A trivial script is run until it fails, which shows that the old session is gone. Attaching
    // comes after that, so that the new session meets the page that was loaded again.
    EXPECT_TRUE(eventually([&] { return !app_->session().execute("return 0;"); }, std::chrono::minutes(2)));
    app_->reconnect();
  }
};

// A page frozen by a picture; a suite of its own, as pictures stay held for the rest of that
// application's run.
class FrozenPageInWindow : public ReloadedPageInWindow {};

// One thread gets the looping picture and the other holds a draft, so the draft that comes back
// belongs to a thread that had no part in the freeze.
TEST_F(FrozenPageInWindow, ABusyLoopPictureReloadsThePageInTheSameCanvasWithItsDraftAndPicturesHeld) {
  std::string frozen = add_thread();
  std::string other = add_thread();
  ASSERT_FALSE(frozen.empty() || other.empty());
  // Taken while the page still answers, to compare with the title after the reload.
  const std::string title = canvas_title();

  // The draft reaches the shell's copy before the page freezes.
  watch_mirrored_place();
  const std::string draft = "Half a thought, typed before the freeze";
  auto composer = app_->session().find_element("[data-composer-for='" + other + "']");
  ASSERT_TRUE(composer) << composer.error();
  ASSERT_TRUE(app_->session().send_keys(*composer, draft));
  // Waits for the complete draft under its "composer:" key. Each keystroke may hand over a longer
  // text, and freezing the page too early would leave part of it behind.
  ASSERT_EQ(app_->wait_for("return window.__mirrored?.drafts[arguments[0]] === arguments[1];",
                           nlohmann::json::array({"composer:" + other, draft})),
            true);

  // The loop never ends, so the page cannot recover by itself and has to be loaded again.
  server_->route("POST", "/v1/messages", reply_of({"Watch this:\n\n```html\n<p>Spinning</p><script>while (true) {}</script>\n```"}));
  // The stored reply is not waited for here: the page may freeze before it could answer.
  send(frozen, "Spin");

  reconnect_after_loss();

  // Back in the same canvas, the draft in its composer, the picture waiting to be shown.
  auto back = app_->wait_for(R"js(
    const [frozen, other] = arguments;
    const title = document.querySelector(".canvas-title-text");
    const composer = document.querySelector(`[data-composer-for="${other}"]`);
    const held = document.querySelector(`[data-thread-id="${frozen}"] .show-picture`);
    const banner = document.querySelector(".banner-text");
    return title && composer && held && banner
      ? [title.textContent, composer.value, held.textContent, banner.textContent,
         document.querySelectorAll(`[data-thread-id="${frozen}"] iframe`).length]
      : null;
  )js",
                             nlohmann::json::array({frozen, other}));
  // No frame in the thread means that the picture was not run again, which would freeze the new
  // page too. The button stands in its place.
  EXPECT_EQ(back, nlohmann::json::array({title, draft, "Show picture",
                                         "A picture stopped the page from responding, so Ramifex reloaded it. "
                                         "Pictures now wait until you show them.",
                                         0}));
  app_->save_screenshot("thread-after-watchdog-reload");
}

// A page whose web process dies comes back in the same canvas with its drafts and its open
// comment editor.
class CrashedPageInWindow : public ReloadedPageInWindow {};

// Unlike the freeze, nothing in the canvas causes this loss. The test kills the web process from
// outside while a message and a comment are both half written.
TEST_F(CrashedPageInWindow, AKilledPageProcessComesBackInTheSameCanvasWithItsDraftsAndCommentEditor) {
  std::string commented = add_thread();
  std::string other = add_thread();
  ASSERT_FALSE(commented.empty() || other.empty());
  server_->route("POST", "/v1/messages", reply_of({"A first passage to comment on.\n\nA second one."}));
  send(commented, "Two passages, please");
  // The comment needs a stored block to belong to, so the reply must be there before its first
  // block's id is read.
  ASSERT_FALSE(stored_reply(commented).empty());
  const std::string title = canvas_title();
  const std::string block = app_->run(R"js(
    const thread = window.__ramifexTest.store.getState().view.data.threads[arguments[0]];
    return thread.messages.find((m) => m.role === "assistant").blocks[0].id;
  )js",
                                      nlohmann::json::array({commented}));

  watch_mirrored_place();
  const std::string draft = "A message half written when the page went";
  auto composer = app_->session().find_element("[data-composer-for='" + other + "']");
  ASSERT_TRUE(composer) << composer.error();
  ASSERT_TRUE(app_->session().send_keys(*composer, draft));
  // Opens the comment editor through the store, at the reply's first passage, with no need to find
  // its button.
  app_->run("window.__ramifexTest.store.getState().setCommenting({ threadId: arguments[0], blockId: arguments[1] });",
            nlohmann::json::array({commented, block}));
  const std::string comment = "A comment not saved yet";
  auto field = app_->session().find_element(".comment-editor textarea");
  ASSERT_TRUE(field) << field.error();
  ASSERT_TRUE(app_->session().send_keys(*field, comment));
  // Both drafts and the editor's place have reached the shell's copy.
  ASSERT_EQ(app_->wait_for(R"js(
    const [composerKey, draft, commentKey, comment, thread, block] = arguments;
    const place = window.__mirrored;
    return !!place && place.drafts[composerKey] === draft && place.drafts[commentKey] === comment &&
      place.commenting?.threadId === thread && place.commenting?.blockId === block;
  )js",
                           nlohmann::json::array({"composer:" + other, draft, "comment:" + commented + ":" + block,
                                                  comment, commented, block})),
            true);

  std::vector<pid_t> killed;
  // Looks among the application's own child processes, so web processes of other programs are left
  // alone. SIGKILL cannot be caught: the page gets no chance to save anything as it goes, and what
  // comes back must come from the copy made earlier.
  for (pid_t pid : rt::child_processes(app_->app_pid()))
    if (rt::process_name(pid) == shell::kWebProcessName && ::kill(pid, SIGKILL) == 0) killed.push_back(pid);
  // With nothing killed the session would live on, and the wait below would run its full two
  // minutes for a loss that never comes.
  ASSERT_FALSE(killed.empty()) << "no web process below the application";

  reconnect_after_loss();

  // Waits until title, composer and comment field are all there, so a page only partly restored is
  // not taken for the result.
  auto back = app_->wait_for(R"js(
    const [other, commented] = arguments;
    const title = document.querySelector(".canvas-title-text");
    const composer = document.querySelector(`[data-composer-for="${other}"]`);
    const field = document.querySelector(".comment-editor textarea");
    return title && composer && field
      ? [title.textContent, composer.value, field.value, field.closest("[data-thread-id]")?.dataset.threadId]
      : null;
  )js",
                             nlohmann::json::array({other, commented}));
  // The last value is the thread around the comment field: the editor must reopen in the thread it
  // was in, not just with the right text.
  EXPECT_EQ(back, nlohmann::json::array({title, draft, comment, commented}));
  app_->save_screenshot("thread-after-crash-reload");
}

}  // namespace
}  // namespace ramifex::testing
