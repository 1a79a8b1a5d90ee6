// A thread window at the application window's real sizes, light and dark: measured in the page,
// nothing a user needs is cut or hidden — the header's model and usage, the end of a reply when
// the title arrives, the toolbar of a block and its tooltips, Stop and Retry, the comment
// editor's buttons, a collapsed card's lines (a branch's long origin on one shortened line), and a
// block or a composer reached with Tab.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tests/e2e/anthropic_canvas.hpp"
#include "tests/support/loopback_http_server.hpp"

namespace ramifex::testing {
namespace {

struct Look {
  int width;
  int height;
  const char* theme;
};

std::string look_name(const ::testing::TestParamInfo<Look>& info) {
  return fmt::format("{}x{}_{}", info.param.width, info.param.height, info.param.theme);
}

// A reply longer than a window's list; its heading is the automatic title and its first day the
// description, long enough to take the header a second line.
const std::vector<std::string> kPortugalPlan{
    "## Ten days in Portugal\n\n",
    "Day one: Alfama on foot, then tram 28 up to the castle and the viewpoints over the river.\n\n",
    "Day two: Belém, its tower, the monastery and the custard tarts.\n\n",
    "Day three: a train to Sintra and its palaces in the hills.\n\n",
    "Day four: Cascais by the sea, with a swim if the water allows and grilled fish at the harbour.\n\n",
    "Day five: Óbidos inside its walls, a walk along the ramparts and cherry liqueur in chocolate cups.\n\n",
    "Day six: Coimbra and its old university, the baroque library and an evening of student songs.\n\n",
    "Day seven: Porto, the Ribeira and the bridges.\n\n",
    "Day eight: the Douro valley and its vineyards.\n\n",
    "Day nine: Braga and Guimarães.\n\n",
    "Day ten: back to Lisbon for fado in the evening."};
constexpr const char* kPortugalTitle = "Ten days in Portugal";

// Box checks run in the page: each returns null when it holds, else what it found.
constexpr const char* kBoxHelpers = R"js(
  const inside = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5
    && inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
  const box = (element) => element.getBoundingClientRect();
  // The part of a scrolling list that shows (its box less any scrollbar).
  const shownPart = (list) => { const l = box(list); return { left: l.left, right: l.left + list.clientWidth, top: l.top, bottom: l.top + list.clientHeight }; };
  const show = (element) => { const b = box(element); return `${element.className || element.tagName}: ${Math.round(b.left)},${Math.round(b.top)} to ${Math.round(b.right)},${Math.round(b.bottom)}`; };
)js";

class ThreadWindowFit : public AnthropicAppSuite<::testing::TestWithParam<Look>> {
 protected:
  static void SetUpTestSuite() {
    launch_app(kPortugalPlan);
    open_anthropic_canvas(*app_, canvases_->path());
  }

  void SetUp() override {
    const Look& look = GetParam();
    server_->route("POST", "/v1/messages", reply_of(kPortugalPlan));
    ASSERT_TRUE(app_->session().set_window_size(look.width, look.height));
    // The page has the window's width and its height less the window's own title bar, if any.
    EXPECT_EQ(app_->wait_for("return innerWidth === arguments[0] && innerHeight <= arguments[1] && innerHeight > arguments[1] - 40;",
                             nlohmann::json::array({look.width, look.height})),
              true)
        << app_->run("return [innerWidth, innerHeight];").dump();
    ASSERT_EQ(app_->invoke("shell:set_theme", {{"theme", look.theme}})["ok"], true);
    ASSERT_TRUE(open_new_canvas(*app_));
  }

  std::string shot(const std::string& what) const {
    const Look& look = GetParam();
    return fmt::format("thread-fit-{}-{}x{}-{}", what, look.width, look.height, look.theme);
  }

  // A root thread with the plan as its finished reply, its title and description come.
  std::string planned_thread() {
    std::string thread = add_root_thread(*app_);
    show_window(thread);
    type_message(*app_, thread, "Plan ten days in Portugal");
    EXPECT_EQ(app_->wait_for(R"js(
      const id = arguments[0];
      const view = window.__ramifexTest.store.getState().view;
      const thread = view.data.threads[id];
      return thread.name === arguments[1] && thread.description !== "" && !view.busy.includes(id)
        && document.querySelector(`[data-thread-id="${id}"] .thread-description`) !== null
        && document.querySelector(`[data-thread-id="${id}"] .message.streaming`) === null;
    )js",
                             nlohmann::json::array({thread, kPortugalTitle})),
              true);
    settle();
    return thread;
  }

  // Puts the thread's window 20 px inside the viewport's top left corner.
  void show_window(const std::string& thread) {
    app_->run(R"js(
      const win = document.querySelector(`[data-thread-id="${arguments[0]}"]`).closest(".window");
      const port = document.querySelector("[data-canvas-viewport]").getBoundingClientRect();
      const at = win.getBoundingClientRect();
      const { camera } = window.__ramifexTest.camera.getState();
      window.__ramifexTest.camera.getState().setCamera({ ...camera, x: camera.x + port.left + 20 - at.left, y: camera.y + port.top + 20 - at.top });
    )js",
              nlohmann::json::array({thread}));
    settle();
  }

  // Waits until nothing in the page has moved over a few frames, its fonts loaded.
  void settle() {
    bool still = false;
    for (int look = 0; look < 100 && !still; ++look) {
      still = app_->run_async(R"js(
        const done = arguments[0];
        const place = () => [...document.querySelectorAll(".window, .messages, .thread-header")]
          .map((e) => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.width, b.height, e.scrollTop].join(","); }).join(";");
        const first = place();
        let frames = 0;
        const next = () => (++frames < 6 ? requestAnimationFrame(next) : done(first === place() && document.fonts.status === "loaded"));
        setTimeout(() => requestAnimationFrame(next), 100);
      )js") == true;
    }
    EXPECT_TRUE(still);
  }

  // Rests the pointer on the element: on its centre, or near its top left corner (where a block's
  // text begins, clear of its toolbar).
  enum class Spot { Centre, Start };
  void hover(const std::string& css, Spot spot) {
    auto at = app_->run(R"js(
      const b = document.querySelector(arguments[0]).getBoundingClientRect();
      return arguments[1]
        ? [Math.round(b.left + b.width / 2), Math.round(b.top + b.height / 2)]
        : [Math.round(b.left + Math.min(12, b.width / 2)), Math.round(b.top + Math.min(10, b.height / 2))];
    )js",
                        nlohmann::json::array({css, spot == Spot::Centre}));
    ASSERT_TRUE(at.is_array()) << css;
    ASSERT_TRUE(app_->session().perform_actions({pointer_input({pointer_move(at[0], at[1])})}));
  }

  // What of a collapsed card's header falls outside the card (its row's items, the description,
  // the origin line), and an origin line that takes more than one line; null when nothing does.
  nlohmann::json card_faults(const std::string& thread) {
    return app_->run(std::string(kBoxHelpers) + R"js(
      const section = document.querySelector(`[data-thread-id="${arguments[0]}"]`);
      const card = section.closest(".window");
      const origin = section.querySelector(".thread-origin");
      const c = box(card);
      const inner = { left: c.left + card.clientLeft, right: c.right - card.clientLeft, top: c.top + card.clientTop, bottom: c.bottom - card.clientTop };
      const parts = [origin, ...section.querySelectorAll(".thread-header-row > *, .thread-description")];
      const faults = parts.filter((part) => !inside(box(part), inner)).map(show);
      const lineHeight = parseFloat(getComputedStyle(origin).lineHeight) || 1.4 * parseFloat(getComputedStyle(origin).fontSize);
      if (origin.getBoundingClientRect().height > lineHeight * 1.5) faults.push("origin on more than one line: " + show(origin));
      return card.offsetHeight === 96 && faults.length === 0 ? null : faults.concat([show(card)]);
    )js",
                     nlohmann::json::array({thread}));
  }

  // Every chip and the usage of the thread's header row: whole (nothing cut) and inside the header.
  nlohmann::json cut_header_items(const std::string& thread) {
    return app_->run(std::string(kBoxHelpers) + R"js(
      const header = document.querySelector(`[data-thread-header="${arguments[0]}"]`);
      const items = [...header.querySelectorAll(".thread-header-row > .chip, .thread-header-row > .usage, .status-pill")];
      const cut = items.filter((item) => item.scrollWidth > item.clientWidth + 0.5 || !inside(box(item), box(header)));
      return cut.length === 0 && items.length >= 3 ? null : cut.map(show).concat([show(header)]);
    )js",
                     nlohmann::json::array({thread}));
  }
};

TEST_P(ThreadWindowFit, TheHeaderKeepsModelAndUsageWholeAndTheListItsEndWhenTheTitleArrives) {
  std::string thread = planned_thread();
  const std::string win = "[data-thread-id='" + thread + "']";
  // The title and its two-line description came after the reply: the reply's end still shows
  // above the list's bottom (a hovered block's toolbar may reach a little past it).
  EXPECT_EQ(app_->run(R"js(
    const list = document.querySelector(`[data-thread-id="${arguments[0]}"] .messages`);
    const header = document.querySelector(`[data-thread-header="${arguments[0]}"]`);
    const reply = [...list.querySelectorAll(".message-assistant")].at(-1);
    const hidden = reply.getBoundingClientRect().bottom - (list.getBoundingClientRect().top + list.clientHeight);
    const left = list.scrollHeight - list.scrollTop - list.clientHeight;
    return list.scrollHeight > list.clientHeight + 100 && header.offsetHeight > 70 && hidden <= 0.5 && left <= 24
      ? null : { hidden, left, scrollHeight: list.scrollHeight, clientHeight: list.clientHeight, header: header.offsetHeight };
  )js",
                      nlohmann::json::array({thread})),
            nullptr);
  EXPECT_EQ(cut_header_items(thread), nullptr);
  EXPECT_EQ(app_->run("return document.querySelector(arguments[0] + ' .thread-header-row > .chip').textContent;",
                      nlohmann::json::array({win})),
            "Anthropic API · Claude Opus 5.5");
  app_->save_screenshot(shot("header"));
}

TEST_P(ThreadWindowFit, ARunningReplyKeepsStopToolbarAndTooltipsInsideThenShowsRetryApart) {
  std::string thread = planned_thread();
  const std::string win = "[data-thread-id='" + thread + "']";
  auto reached = std::make_shared<Gate>();
  auto go_on = std::make_shared<Gate>();
  Script paused = Script::stream(
      {sse("message_start", {{"type", "message_start"}, {"message", {{"usage", {{"input_tokens", 10}, {"output_tokens", 1}}}}}})});
  paused.steps.insert(paused.steps.end(),
                      {Script::OpenGate{reached}, Script::WaitGate{go_on},
                       Script::Bytes{sse("error", {{"type", "error"},
                                                   {"error", {{"type", "overloaded_error"}, {"message", "Overloaded"}}}})}});
  server_->route("POST", "/v1/messages", paused);
  type_message(*app_, thread, "And a day trip?");
  ASSERT_TRUE(reached->wait_for(std::chrono::seconds(20)));
  ASSERT_NE(app_->wait_for("return document.querySelector(arguments[0] + ' .stop-button');", nlohmann::json::array({win})),
            nullptr);
  settle();

  // While replying, the header's pill joins the chips: still nothing cut.
  EXPECT_EQ(cut_header_items(thread), nullptr);

  // Stop is drawn as the other controls are: the page's face, a frame and corners from the palette.
  EXPECT_EQ(app_->run(R"js(
    const stop = document.querySelector(arguments[0] + " .stop-button");
    const save = getComputedStyle(stop);
    const probe = document.createElement("div");
    probe.style.color = "var(--border-strong)";
    probe.style.backgroundColor = "var(--surface)";
    document.body.append(probe);
    const palette = getComputedStyle(probe);
    const found = { font: save.fontFamily, radius: save.borderTopLeftRadius, border: save.borderTopColor, width: save.borderTopWidth,
      background: save.backgroundColor, size: save.fontSize };
    const want = { border: palette.color, background: palette.backgroundColor };
    probe.remove();
    return found.font.includes("Space Grotesk") && found.radius === "6px" && found.width === "1px" && found.size === "13px"
      && found.border === want.border && found.background === want.background ? null : { found, want };
  )js",
                      nlohmann::json::array({win})),
            nullptr);

  // The toolbar of the reply's last block, hovered down to its Confirm button's tooltip.
  const std::string last_block = win + " .message-assistant .block:last-child";
  hover(last_block, Spot::Start);
  ASSERT_NE(app_->wait_for("return document.querySelector(arguments[0] + ' > .block-toolbar-rail > .block-toolbar');",
                           nlohmann::json::array({last_block})),
            nullptr);
  hover(last_block + " .block-confirm", Spot::Centre);
  ASSERT_EQ(app_->wait_for("return getComputedStyle(document.querySelector(arguments[0] + ' .block-confirm .tip')).opacity === '1';",
                           nlohmann::json::array({last_block})),
            true);
  EXPECT_EQ(app_->run(std::string(kBoxHelpers) + R"js(
    const [blockCss, winCss] = arguments;
    const block = document.querySelector(blockCss);
    const bar = block.querySelector(".block-toolbar");
    const list = block.closest(".messages");
    const win = document.querySelector(winCss).closest(".window");
    const faults = [];
    // It shows whole in the list, clear of the block it serves, which is tinted.
    const b = box(bar), k = box(block);
    if (!inside(b, shownPart(list))) faults.push("toolbar cut by the list: " + show(bar) + " / " + show(list));
    if (b.bottom > k.top + 0.5 && b.top < k.bottom - 0.5) faults.push("toolbar over its block: " + show(bar) + " / " + show(block));
    if (getComputedStyle(block).backgroundColor === "rgba(0, 0, 0, 0)") faults.push("its block is not marked");
    // Every tooltip stays inside the list and the window; the list does not become sideways scrollable.
    const shown = [...bar.querySelectorAll(".tip")].filter((tip) => getComputedStyle(tip).display !== "none");
    if (shown.length !== 1) faults.push(`${shown.length} tooltips show`);
    for (const tip of shown) {
      const b = box(tip), l = box(list);
      if (b.left < l.left - 0.5 || b.right > l.right + 0.5 || !inside(b, box(win))) faults.push("tooltip cut: " + show(tip));
    }
    if (list.scrollWidth > list.clientWidth) faults.push(`list scrolls sideways: ${list.scrollWidth} > ${list.clientWidth}`);
    if (list.offsetHeight - list.clientHeight > 1) faults.push(`a scrollbar strip at the bottom: ${list.offsetHeight - list.clientHeight}`);
    // The upper half of Stop is Stop's.
    const stop = document.querySelector(winCss + " .stop-button");
    const s = box(stop);
    if (s.bottom > box(list).bottom) faults.push("Stop out of sight: " + show(stop));
    else if (document.elementFromPoint(s.left + s.width / 2, s.top + 3) !== stop) faults.push("Stop's top goes elsewhere: " + show(document.elementFromPoint(s.left + s.width / 2, s.top + 3)));
    return faults.length === 0 ? null : faults;
  )js",
                      nlohmann::json::array({last_block, win})),
            nullptr);
  app_->save_screenshot(shot("toolbar"));

  // The failed reply: Retry is a button of its own, set apart from the sentence.
  go_on->open();
  ASSERT_NE(app_->wait_for("return document.querySelector(arguments[0] + ' .thread-error[role=alert] button');",
                           nlohmann::json::array({win})),
            nullptr);
  settle();
  EXPECT_EQ(app_->run(R"js(
    const line = document.querySelector(arguments[0] + " .thread-error");
    const retry = line.querySelector("button");
    const text = line.querySelector(".thread-error-text");
    const r = getComputedStyle(retry), l = getComputedStyle(line);
    const gap = retry.getBoundingClientRect().left - text.getBoundingClientRect().right;
    return retry.textContent === "Retry" && Number(r.fontWeight) >= 600 && r.borderTopStyle === "solid" && r.borderTopWidth === "1px"
      && r.backgroundColor !== l.backgroundColor && r.fontFamily.includes("Space Grotesk") && gap >= 8
      ? null : { weight: r.fontWeight, border: r.borderTopStyle, background: [r.backgroundColor, l.backgroundColor], gap };
  )js",
                      nlohmann::json::array({win})),
            nullptr);
  app_->save_screenshot(shot("error"));

  // A comment on the last block, which sits at the list's end: Cancel and Save come into view.
  auto asked = app_->run(R"js(
    return window.__ramifexTest.store.getState().view.data.threads[arguments[0]].messages.filter((m) => m.role === "user").at(-1).id;
  )js",
                         nlohmann::json::array({thread}));
  ASSERT_TRUE(asked.is_string());
  const std::string user_block = win + " [data-message-id='" + asked.get<std::string>() + "'] .block";
  hover(user_block, Spot::Start);
  ASSERT_NE(app_->wait_for("return document.querySelector(arguments[0] + ' > .block-toolbar-rail > .block-toolbar');", nlohmann::json::array({user_block})),
            nullptr);
  app_->click(user_block + " .block-toolbar [aria-label='Comment']");
  ASSERT_NE(app_->wait_for("return document.querySelector(arguments[0] + ' .comment-editor');", nlohmann::json::array({win})), nullptr);
  settle();
  EXPECT_EQ(app_->run(std::string(kBoxHelpers) + R"js(
    const win = document.querySelector(arguments[0]);
    const list = win.querySelector(".messages");
    const composer = win.querySelector(".composer");
    const hidden = [...win.querySelectorAll(".comment-editor-actions button")]
      .filter((b) => !inside(box(b), shownPart(list)) || box(b).bottom > box(composer).top);
    return hidden.length === 0 ? null : hidden.map(show).concat([show(list)]);
  )js",
                      nlohmann::json::array({win})),
            nullptr);
  app_->save_screenshot(shot("comment"));
  app_->click(win + " .comment-editor-actions [aria-label='Cancel comment']");
}

TEST_P(ThreadWindowFit, TabBringsAClippedBlockIntoViewAndACollapsedCardShowsItsOriginWhole) {
  planned_thread();  // the main tree's root: a second root stands alone
  std::string standalone = planned_thread();
  const std::string win = "[data-thread-id='" + standalone + "']";

  // The window stands two thirds past the viewport's left edge; Shift+Tab from its composer
  // lands on the reply's last block (on its toolbar's last button when the block is in use),
  // which comes into view.
  app_->run(R"js(
    const win = document.querySelector(arguments[0]).closest(".window");
    const port = document.querySelector("[data-canvas-viewport]").getBoundingClientRect();
    const at = win.getBoundingClientRect();
    const { camera } = window.__ramifexTest.camera.getState();
    window.__ramifexTest.camera.getState().setCamera({ ...camera, x: camera.x + port.left - at.left - at.width * 2 / 3 });
  )js",
            nlohmann::json::array({win}));
  settle();
  auto composer = app_->session().find_element(win + " .composer");
  ASSERT_TRUE(composer) << composer.error();
  ASSERT_TRUE(app_->session().send_keys(*composer, std::string(kShiftKey) + kTabKey + kReleaseKeys));
  EXPECT_EQ(app_->wait_for(R"js(
    const active = document.activeElement;
    return active && active.closest(".block") !== null && active.closest(arguments[0]) !== null
      || (window.__tabLanded = active && active.outerHTML.slice(0, 200), false);
  )js",
                           nlohmann::json::array({win})),
            true)
      << app_->run("return window.__tabLanded;").dump();
  settle();
  EXPECT_EQ(app_->run(std::string(kBoxHelpers) + R"js(
    const block = document.activeElement.closest(".block");
    const port = document.querySelector("[data-canvas-viewport]");
    const list = block.closest(".messages");
    return inside(box(block), box(port)) && inside(box(block), shownPart(list))
      ? null : [show(block), show(port), show(list)];
  )js",
                      nlohmann::json::array({win})),
            nullptr);
  app_->save_screenshot(shot("tab"));

  // Collapsed, the standalone thread is a card whose row and "standalone" line show whole.
  show_window(standalone);
  app_->click(win + " .thread-header .chevron");
  EXPECT_EQ(app_->wait_for("return document.querySelector(arguments[0]).closest('.window').offsetHeight === 96;",
                           nlohmann::json::array({win})),
            true);
  settle();
  EXPECT_EQ(app_->run("return document.querySelector(arguments[0] + ' .thread-origin').textContent;", nlohmann::json::array({win})),
            "standalone");
  EXPECT_EQ(card_faults(standalone), nullptr);
  EXPECT_EQ(cut_header_items(standalone), nullptr);
  app_->save_screenshot(shot("card"));
}

TEST_P(ThreadWindowFit, ACollapsedBranchCardShowsItsLongOriginOnOneShortenedLine) {
  std::string parent = planned_thread();
  // A branch from a long block: its origin quotes the block's first sixty characters.
  auto branch = app_->run_async(R"js(
    const done = arguments[arguments.length - 1];
    const { bridge, store } = window.__ramifexTest;
    const thread = store.getState().view.data.threads[arguments[0]];
    const block = thread.messages.flatMap((m) => m.blocks).find((b) => b.md.startsWith("Day five"));
    bridge.invoke("thread_branch", { anchor: { threadId: thread.id, blockId: block.id }, model: thread.model })
      .then(([view, id]) => { store.getState().setView(view); done(id); }, (e) => done("failed: " + e));
  )js",
                                 nlohmann::json::array({parent}));
  ASSERT_TRUE(branch.is_string() && !branch.get<std::string>().starts_with("failed")) << branch.dump();
  const std::string id = branch.get<std::string>();
  const std::string win = "[data-thread-id='" + id + "']";
  ASSERT_NE(app_->wait_for("return document.querySelector(arguments[0] + ' .thread-origin');", nlohmann::json::array({win})),
            nullptr);
  show_window(id);
  app_->click(win + " .thread-header .chevron");
  EXPECT_EQ(app_->wait_for("return document.querySelector(arguments[0]).closest('.window').offsetHeight === 96;",
                           nlohmann::json::array({win})),
            true);
  settle();
  EXPECT_EQ(card_faults(id), nullptr);
  // The line is shortened, not cut: the page ends what does not fit with an ellipsis.
  EXPECT_EQ(app_->run(R"js(
    const origin = document.querySelector(arguments[0] + " .thread-origin");
    return origin.textContent.startsWith("from Ten days in Portugal · \"Day five") && origin.scrollWidth > origin.clientWidth
      && getComputedStyle(origin).textOverflow === "ellipsis";
  )js",
                      nlohmann::json::array({win})),
            true);
  app_->save_screenshot(shot("branch-card"));
}

TEST_P(ThreadWindowFit, TabOntoAComposerBelowTheCanvasEdgeBringsItIntoView) {
  std::string thread = planned_thread();
  // A second root stands after the first in the page's order: Shift+Tab from its grip lands
  // on the first one's composer.
  std::string after = add_root_thread(*app_);
  app_->run("document.querySelector(`[data-thread-id='${arguments[0]}'] [aria-label='Move window']`).focus({ preventScroll: true });",
            nlohmann::json::array({after}));
  settle();
  // The composer wholly below the canvas's bottom edge, the window's top inside.
  app_->run(R"js(
    const composer = document.querySelector(`[data-composer-for="${arguments[0]}"]`).getBoundingClientRect();
    const win = document.querySelector(`[data-window="${arguments[0]}"]`).getBoundingClientRect();
    const port = document.querySelector("[data-canvas-viewport]").getBoundingClientRect();
    const { camera } = window.__ramifexTest.camera.getState();
    window.__ramifexTest.camera.getState().setCamera({ ...camera, x: camera.x + port.left + 20 - win.left, y: camera.y + port.bottom + 20 - composer.top });
  )js",
            nlohmann::json::array({thread}));
  settle();
  ASSERT_TRUE(app_->session().perform_actions({key_input({kShiftKey}, kTabKey)}));
  EXPECT_EQ(app_->wait_for("return document.activeElement?.getAttribute('data-composer-for') === arguments[0] || null;",
                           nlohmann::json::array({thread})),
            true)
      << app_->run("return document.activeElement?.outerHTML.slice(0, 200);").dump();
  EXPECT_EQ(app_->wait_for(std::string(kBoxHelpers) + R"js(
    const composer = document.querySelector(`[data-composer-for="${arguments[0]}"]`);
    return inside(box(composer), box(document.querySelector("[data-canvas-viewport]"))) || null;
  )js",
                           nlohmann::json::array({thread})),
            true);
  settle();
  app_->save_screenshot(shot("tab-composer"));
}

INSTANTIATE_TEST_SUITE_P(Looks, ThreadWindowFit,
                         ::testing::Values(Look{1440, 900, "light"}, Look{1440, 900, "dark"}, Look{1024, 640, "light"},
                                           Look{1024, 640, "dark"}),
                         look_name);

}  // namespace
}  // namespace ramifex::testing
