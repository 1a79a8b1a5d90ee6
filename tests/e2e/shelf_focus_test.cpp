// The shelf and focus mode in the real window: the shelf's items beside the canvas, a shelf
// block dragged onto the empty canvas with real pointer input (the hint, the label and the
// seed choice at the drop point), and a thread shown in focus mode with and without the shelf,
// entered through its window's button, which has the keyboard again after Escape.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_session.hpp"

namespace ramifex::testing {
namespace {

// A canvas with two short windows, which leave the canvas below them empty for drops, and a
// shelf holding a file, a block, a file whose attachment is gone, one whose file is missing on
// disk, and an import still being read.
const nlohmann::json kShelfView = nlohmann::json::parse(R"({
  "name": "Trip plans",
  "data": {
    "manifest": {"format": 2, "name": "Trip plans", "threadOrder": ["t1", "t2"],
                 "ui": {"t1": {"color": "#3366ff", "collapsed": false, "x": 40, "y": 40, "w": 420, "h": 240},
                        "t2": {"color": "#999999", "collapsed": false, "x": 540, "y": 40, "w": 420, "h": 240}}},
    "threads": {
      "t1": {"id": "t1", "name": "Where to go", "description": "", "model": "debug:echo", "parent": null,
             "createdAt": "2026-01-01T00:00:00Z", "namedByUser": true, "usage": null,
             "messages": [{"id": "m1", "role": "assistant", "createdAt": "2026-01-01T00:00:00Z",
                           "blocks": [{"id": "b1", "md": "Lisbon first, then the coast road south.", "depth": 0}]}],
             "notes": {"comments": [], "marks": [], "merges": [], "deliveries": {}, "inherited": []}},
      "t2": {"id": "t2", "name": "Budget", "description": "", "model": "debug:echo", "parent": null,
             "createdAt": "2026-01-01T00:00:01Z", "namedByUser": true, "usage": null, "messages": [],
             "notes": {"comments": [], "marks": [], "merges": [], "deliveries": {}, "inherited": []}}
    },
    "shelf": [
      {"id": "s-pdf", "kind": "file", "file": "a-pdf", "md": "", "createdAt": "2026-01-01T00:00:00Z"},
      {"id": "s-block", "kind": "block", "source": {"threadId": "t1", "blockId": "b1"},
       "md": "Lisbon first, then the coast road south.", "createdAt": "2026-01-01T00:00:00Z"},
      {"id": "s-gone", "kind": "file", "file": "a-gone", "md": "", "createdAt": "2026-01-01T00:00:00Z"},
      {"id": "s-listed", "kind": "file", "file": "a-listed", "md": "", "createdAt": "2026-01-01T00:00:00Z"}
    ],
    "attachments": [
      {"id": "a-pdf", "name": "Lisbon guide.pdf", "kind": "pdf", "mediaType": "application/pdf", "size": 2400000,
       "text": {"status": "ok"}, "textChars": 5000, "addedAt": "2026-01-01T00:00:00Z"},
      {"id": "a-listed", "name": "Packing list.md", "kind": "markdown", "mediaType": "text/markdown", "size": 1200,
       "text": {"status": "ok"}, "textChars": 1200, "addedAt": "2026-01-01T00:00:00Z"}
    ]
  },
  "busy": [], "revision": 1,
  "imports": [{"ticket": "i_000000000001", "name": "Hotels.docx", "kind": "docx", "threadId": null}],
  "missing": ["a-listed"], "contextChars": {}})");

// Every test starts from kShelfView, put straight into the page's store. The tests then act
// through buttons, pointer and keys, and compare what the page shows with the ids, names and sizes
// in that view.
class ShelfAndFocus : public SharedAppTest {
 protected:
  // Shelf and focus are reset along with the canvas because a test can end with them changed: the
  // focus mode test, for one, leaves the shelf open.
  void SetUp() override {
    app_->run(std::string(kStore) + ".openCanvas(arguments[0]);" + kStore + ".setRailOpen(false);" + kStore +
                  ".setFocused(null);",
              nlohmann::json::array({kShelfView}));
    // The title is rendered from the view, so seeing it means the page has drawn this canvas
    // before a test looks for its elements.
    ASSERT_EQ(app_->wait_for("return document.querySelector('.canvas-title-text')?.textContent;"), "Trip plans");
  }

  // Opens the shelf and waits for its slide to end.
  void open_shelf() {
    app_->run(std::string(kStore) + ".setRailOpen(true);");
    // Full opacity and a right edge exactly at the window's edge mark the end of the slide.
    // Positions read earlier would be those of a moving shelf, and a drag aimed at them could miss
    // its item.
    ASSERT_NE(app_->wait_for(R"js(
      const shelf = document.querySelector("aside.shelf");
      return shelf && getComputedStyle(shelf).opacity === "1" && shelf.getBoundingClientRect().right === innerWidth;
    )js"),
              nullptr);
  }

  // Measures an element's box in whole pixels. Right and bottom are distances from the window's
  // far edges, not coordinates: in a window 1000 wide, a box ending at 976 has right 24. The
  // selector must match something, since the script reads the box without a null check.
  nlohmann::json box_of(const std::string& css) {
    return app_->run(R"js(
      const r = document.querySelector(arguments[0]).getBoundingClientRect();
      return { left: Math.round(r.left), top: Math.round(r.top), right: Math.round(innerWidth - r.right),
               bottom: Math.round(innerHeight - r.bottom), width: Math.round(r.width) };
    )js",
                     nlohmann::json::array({css}));
  }
};

TEST_F(ShelfAndFocus, TheShelfListsFilesBlocksMissingFilesAndImports) {
  open_shelf();
  EXPECT_EQ(box_of("aside.shelf")["width"], 320);
  // innerText breaks lines where the layout does, so runs of white space are folded to one space
  // before comparing. Disabled buttons are listed by their labels.
  auto items = app_->run(R"js(
    return [...document.querySelectorAll(".shelf-item")].map((item) => ({
      text: item.querySelector(".shelf-item-main").innerText.replace(/\s+/g, " ").trim(),
      disabled: [...item.querySelectorAll(".shelf-item-actions button")].filter((b) => b.disabled).map((b) => b.textContent),
    }));
  )js");
  // Items follow the order of the shelf array, with the import last. Sizes use decimal units:
  // 2400000 bytes give 2.4 MB, and 1200 give 1 KB. The two missing files differ: a-gone has no
  // attachment record, so even its name is lost, while a-listed has one but is named in "missing",
  // so it keeps its name, type and size.
  EXPECT_EQ(items, nlohmann::json::parse(R"([
    {"text": "Lisbon guide.pdf PDF 2.4 MB", "disabled": []},
    {"text": "Where to go Lisbon first, then the coast road south.", "disabled": []},
    {"text": "(missing file) File missing", "disabled": ["Open", "Copy"]},
    {"text": "Packing list.md Markdown 1 KB File missing", "disabled": ["Open", "Copy"]},
    {"text": "Hotels.docx Reading…", "disabled": []}
  ])"));
  EXPECT_EQ(app_->run("return getComputedStyle(document.querySelector('.shelf-item.pending')).opacity;"), "0.6");
  app_->save_screenshot("shelf-items");
}

TEST_F(ShelfAndFocus, AShelfBlockDraggedOntoTheCanvasAsksHowToStartAThread) {
  open_shelf();
  // Picks a point 40 px right and 20 px down from the item's corner, so that the press lands
  // inside it. Both the scripted drag and the real one start here.
  auto from = app_->run(R"js(
    const r = document.querySelector('[data-rail-item="s-block"] .shelf-item-main').getBoundingClientRect();
    return [Math.round(r.left + 40), Math.round(r.top + 20)];
  )js");
  const int x = from[0].get<int>();
  const int y = from[1].get<int>();

  // Mid-drag, as the page sees it: the label by the pointer and the hint over the canvas.
  app_->run(R"js(
    const main = document.querySelector('[data-rail-item="s-block"] .shelf-item-main');
    const at = (type, target, x, y) => target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 7, button: 0, clientX: x, clientY: y }));
    at("pointerdown", main, arguments[0], arguments[1]);
    at("pointermove", document, arguments[0] - 300, arguments[1] + 200);
  )js",
           nlohmann::json::array({x, y}));
  // No pointerup was sent, so the drag stays open for as long as the checks and the screenshot
  // need.
  auto mid = app_->wait_for(R"js(
    const ghost = document.querySelector(".rail-ghost");
    const hint = document.querySelector(".drop-hint");
    return ghost && hint && { ghost: ghost.textContent, hint: hint.textContent, dragging: document.body.classList.contains("rail-dragging") };
  )js");
  EXPECT_EQ(mid, nlohmann::json::parse(
                     R"({"ghost": "Lisbon first, then the coast road south.", "hint": "Drop to start a thread", "dragging": true})"));
  app_->save_screenshot("shelf-drag-ghost-and-hint");
  app_->run(R"js(
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
  )js");
  // The scripted drag must be gone before the real one starts, or its ghost and state would mix
  // with the new drag.
  EXPECT_EQ(app_->wait_for("return document.querySelector('.rail-ghost') === null;"), true);

  // A real drag: past 4 px, then released over the empty canvas.
  ASSERT_TRUE(app_->session().perform_actions({pointer_input(
      {pointer_move(x, y), pointer_down(), pointer_move(x, y + 5, 50), pointer_move(x - 400, y + 150, 100), pointer_up()})}));
  auto choice = app_->wait_for(R"js(
    const box = document.querySelector(".seed-choice[role=dialog]");
    return box && { label: box.getAttribute("aria-label"), left: Math.round(box.getBoundingClientRect().left),
                    top: Math.round(box.getBoundingClientRect().top), width: Math.round(box.getBoundingClientRect().width),
                    focused: document.activeElement.textContent,
                    buttons: [...box.querySelectorAll("button")].map((b) => b.textContent) };
  )js");
  EXPECT_EQ(choice["label"], "Start a thread");
  // The dialog's top left corner sits at the drop point, so these offsets repeat the last
  // pointer_move above and must change with it. A press at x 1000, y 200 is released at 600, 350,
  // which gives left 600 and top 350.
  EXPECT_EQ(choice["left"], x - 400);
  EXPECT_EQ(choice["top"], y + 150);
  EXPECT_EQ(choice["width"], 260);
  // The first choice has the keyboard as soon as the dialog opens.
  EXPECT_EQ(choice["focused"], "New thread with this as context");
  EXPECT_EQ(choice["buttons"], nlohmann::json({"New thread with this as context", "Work from the text"}));
  app_->save_screenshot("seed-choice");

  // Escape dismisses it; a shelf item goes nowhere.
  ASSERT_TRUE(app_->session().perform_actions({key_input({}, kEscapeKey)}));
  EXPECT_EQ(app_->wait_for("return document.querySelector('.seed-choice') === null;"), true);
  // Dismissing the choice is not an error, so no banner may appear.
  EXPECT_EQ(app_->run(std::string("return ") + kStore + ".banner;"), nullptr);
}

TEST_F(ShelfAndFocus, FocusModeShowsTheThreadUnderTheTopBarAndBesideTheShelf) {
  // Enters through the window's button, not the store's setFocused, because the end of the test
  // expects the keyboard to return to that button.
  app_->click("[data-window='t1'] .focus-toggle");
  // Waits for the entry animation to finish as well as for the focus; a box still being animated
  // would give wrong edges below.
  ASSERT_NE(app_->wait_for(R"js(
    const box = document.querySelector(".focus-box[role=dialog]");
    return box && box.getAnimations().length === 0 && document.activeElement === box;
  )js"),
            nullptr);
  // The bar's height is measured rather than assumed. With a bar ending at 48, the box would have
  // to start at 60.
  const int bar_bottom = app_->run("return Math.round(document.querySelector('.topbar').getBoundingClientRect().bottom);");
  auto box = box_of(".focus-box");
  EXPECT_EQ(box["top"], bar_bottom + 12);
  EXPECT_EQ(box["left"], 24);
  EXPECT_EQ(box["right"], 24);
  EXPECT_EQ(box["bottom"], 24);
  EXPECT_EQ(app_->run("return document.querySelector('.focus-box').getAttribute('aria-label');"), "Where to go");
  // An inert canvas takes neither clicks nor focus, which keeps the keyboard out of the windows
  // behind the dialog.
  EXPECT_EQ(app_->run("return document.querySelector('main.canvas').inert;"), true);
  // The backdrop begins where the bar ends, leaving the bar uncovered.
  EXPECT_EQ(box_of(".focus-backdrop")["top"], bar_bottom);
  app_->save_screenshot("focus-mode");

  open_shelf();
  // The usual 24 px gap plus the shelf's 320 px make 344, so a change to the shelf's width alters
  // this number too.
  EXPECT_EQ(box_of(".focus-box")["right"], 344);
  app_->save_screenshot("focus-mode-with-shelf");

  ASSERT_TRUE(app_->session().perform_actions({key_input({}, kEscapeKey)}));
  // Checks the store and the page together: the thread is no longer focused and its box has been
  // removed.
  EXPECT_EQ(app_->wait_for(std::string("return ") + kStore + ".focusedThread === null && !document.querySelector('.focus-box');"),
            true);
  // Has to be lifted again, since nothing inside an inert element can hold the keyboard.
  EXPECT_EQ(app_->run("return document.querySelector('main.canvas').inert;"), false);
  // The keyboard is back where the user entered.
  EXPECT_EQ(app_->wait_for("return document.activeElement === document.querySelector(\"[data-window='t1'] .focus-toggle\");"),
            true);
}

}  // namespace
}  // namespace ramifex::testing
