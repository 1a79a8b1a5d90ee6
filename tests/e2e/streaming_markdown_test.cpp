// A reply streaming into a thread of the real window shows its markdown as it will end up while
// it is being written: stopped at moments where the text ends inside a fence, in the middle of
// a fence's closing line, under a table's head row with its delimiter row half written and in
// the middle of a table row, the bubble never shows fence or table syntax as text. Footnotes
// whose definitions are blocks of their own show, while streaming and once stored.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/anthropic_canvas.hpp"
#include "tests/e2e/anthropic_replies.hpp"
#include "tests/e2e/e2e_session.hpp"
#include "tests/support/gate.hpp"
#include "tests/support/loopback_http_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::testing {
namespace {

struct Moment {
  std::string piece;  // the text that comes before the stream stops
  std::string name;   // of the screenshot
};

// What the bubble shows: its text as laid out, and what it holds.
constexpr const char* kBubble = R"js(
const bubble = document.querySelector(`[data-thread-id="${arguments[0]}"] .message.streaming`);
if (!bubble || !bubble.textContent.includes(arguments[1])) return null;
return { text: bubble.innerText, code: bubble.querySelectorAll("pre code").length, tables: bubble.querySelectorAll("table").length };
)js";

// A reply of `pieces` whose stream stops after each piece's event until the test has looked.
struct GatedReply {
  Script script;
  std::vector<std::shared_ptr<Gate>> reached, go_on;
};

GatedReply gated_reply_of(const std::vector<std::string>& pieces) {
  GatedReply gated;
  std::vector<Script::Step> steps;
  int bytes = 0;
  Script script = reply_of(pieces);
  for (Script::Step& step : script.steps) {
    const bool is_bytes = std::holds_alternative<Script::Bytes>(step);
    steps.push_back(std::move(step));
    if (!is_bytes) continue;
    ++bytes;
    // The first event starts the message; the pieces follow it.
    if (bytes >= 2 && bytes <= static_cast<int>(pieces.size()) + 1) {
      gated.reached.push_back(std::make_shared<Gate>());
      gated.go_on.push_back(std::make_shared<Gate>());
      steps.push_back(Script::OpenGate{gated.reached.back()});
      steps.push_back(Script::WaitGate{gated.go_on.back()});
    }
  }
  script.steps = std::move(steps);
  gated.script = std::move(script);
  return gated;
}

// The thread's store holds `written` as its streaming text and the bubble has had two frames
// to show it.
void wait_until_shown(AppDriver& app, const std::string& thread, const std::string& written) {
  app.wait_for("return window.__ramifexTest.store.getState().streaming[arguments[0]] === arguments[1];",
               nlohmann::json::array({thread, written}));
  app.run_async("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
}

// An application with a canvas on the loopback stand-in of the Anthropic service, and one
// thread in it.
class StreamingMarkdownInWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    serve_anthropic_models(server);
    app.launch();
    open_anthropic_canvas(app, canvases.path());
    thread = add_root_thread(app);
    ASSERT_FALSE(thread.empty());
  }

  LoopbackHttpServer server;
  AppDriver app{{anthropic_base_url(server)}};
  TempDir canvases;
  std::string thread;
};

TEST_F(StreamingMarkdownInWindow, TheBubbleNeverShowsFenceOrTableSyntax) {

  const std::vector<Moment> moments = {
      {"Here is the config:\n\n```yaml\nname: trip\n", "open-fence"},
      {"days: 3\n``", "fence-closing"},
      {"`\n\nThe costs:\n\n| item | cost |\n", "table-head"},
      {"|---|--", "table-delimiter"},
      {"-:|\n| rooms | 120 |\n| trains | 4", "table-row"},
      {"5 |\n\nThat is all.", "done-text"},
  };
  std::vector<std::string> pieces;
  for (const Moment& moment : moments) pieces.push_back(moment.piece);
  GatedReply reply = gated_reply_of(pieces);
  ASSERT_EQ(reply.reached.size(), pieces.size());
  server.route("POST", "/v1/messages", reply.script);
  type_message(app, thread, "Plan the trip");

  std::string written;
  for (std::size_t n = 0; n < moments.size(); ++n) {
    ASSERT_TRUE(reply.reached[n]->wait_for(std::chrono::seconds(30))) << moments[n].name;
    written += moments[n].piece;
    wait_until_shown(app, thread, written);
    const std::string first_words = "Here is the config";
    auto shown = app.wait_for(kBubble, nlohmann::json::array({thread, first_words}));
    ASSERT_TRUE(shown.is_object()) << moments[n].name;
    app.save_screenshot("streaming-markdown-" + moments[n].name);
    const std::string text = shown["text"].get<std::string>();
    SCOPED_TRACE(moments[n].name + ": " + text);
    EXPECT_EQ(text.find("``"), std::string::npos);
    EXPECT_EQ(text.find("~~~"), std::string::npos);
    EXPECT_EQ(text.find("|"), std::string::npos);
    EXPECT_EQ(text.find("--"), std::string::npos);
    // The fence is a code block from the moment it opened.
    EXPECT_EQ(shown["code"], 1);
    EXPECT_EQ(shown["tables"], n >= 4 ? 1 : 0);
    reply.go_on[n]->open();
  }
}

// What the reply shows, streaming or stored: its text as laid out, the markdown boxes that hold
// text but take no height, and the marker style of each list item.
constexpr const char* kReplyShown = R"js(
const [thread, streaming] = arguments;
const box = document.querySelector(`[data-thread-id="${thread}"]`);
const reply = streaming ? box.querySelector(".message.streaming") : box.querySelector(".message-assistant:not(.streaming)");
if (!reply || !reply.textContent.includes("Heard in Alfama")) return null;
const flat = [...reply.querySelectorAll(".markdown")].filter((m) => m.textContent.trim() !== "" && m.getBoundingClientRect().height === 0);
const bullets = [...reply.querySelectorAll("li")].map((item) => getComputedStyle(item).listStyleType);
return { text: reply.innerText, flat: flat.length, bullets };
)js";

TEST_F(StreamingMarkdownInWindow, FootnotesApartFromTheirReferencesShowWhileStreamingAndOnceStored) {

  // The definitions are blocks of their own, as are the items of the nested list; the quote and
  // code show the reply's other styles in the screenshots.
  const std::vector<std::string> pieces = {
      "Lisbon has trams[^1] and fado[^2].\n\n[^1]: Tram 28 crosses the old town.\n\n[^2]: Heard in Alfama.\n\n"
      "- [x] book rooms\n- [ ] buy tickets\n- sights\n  - Belem\n    - the tower\n\n> Take `cash` for the trams.\n\n"
      "More at www.visitlisbon.com/trams.\n\n",
      "That is all.",
  };
  GatedReply reply = gated_reply_of(pieces);
  server.route("POST", "/v1/messages", reply.script);
  type_message(app, thread, "Plan the trip");

  ASSERT_TRUE(reply.reached[0]->wait_for(std::chrono::seconds(30)));
  wait_until_shown(app, thread, pieces[0]);
  for (const bool streaming : {true, false}) {
    SCOPED_TRACE(streaming ? "streaming" : "stored");
    auto shown = app.wait_for(kReplyShown, nlohmann::json::array({thread, streaming}));
    ASSERT_TRUE(shown.is_object());
    const std::string text = shown["text"].get<std::string>();
    EXPECT_NE(text.find("trams[1] and fado[2]."), std::string::npos) << text;
    EXPECT_NE(text.find("[1] Tram 28 crosses the old town."), std::string::npos) << text;
    EXPECT_NE(text.find("[2] Heard in Alfama."), std::string::npos) << text;
    EXPECT_EQ(text.find("[^"), std::string::npos) << text;
    EXPECT_EQ(shown["flat"], 0);
    // Tasks show their box alone; bullets are filled at every depth.
    EXPECT_EQ(shown["bullets"], nlohmann::json::array({"none", "none", "disc", "disc", "disc"}));
    const std::string name = streaming ? "footnotes-streaming" : "footnotes-stored";
    app.save_screenshot("streaming-markdown-" + name + "-light");
    app.run("document.documentElement.setAttribute('data-theme', 'dark');");
    app.save_screenshot("streaming-markdown-" + name + "-dark");
    app.run("document.documentElement.removeAttribute('data-theme');");
    if (streaming) {
      reply.go_on[0]->open();
      ASSERT_TRUE(reply.reached[1]->wait_for(std::chrono::seconds(30)));
      reply.go_on[1]->open();
    }
  }
}

}  // namespace
}  // namespace ramifex::testing
