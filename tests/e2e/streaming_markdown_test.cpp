// A reply streaming into a thread of the real window shows its markdown as it will end up while
// it is being written: stopped at moments where the text ends inside a fence, in the middle of
// a fence's closing line, under a table's head row with its delimiter row half written and in
// the middle of a table row, the bubble never shows fence or table syntax as text.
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

TEST(StreamingMarkdownInWindow, TheBubbleNeverShowsFenceOrTableSyntax) {
  LoopbackHttpServer server;
  serve_anthropic_models(server);
  AppDriver app({anthropic_base_url(server)});
  app.launch();
  TempDir canvases;
  open_anthropic_canvas(app, canvases.path());
  const std::string thread = add_root_thread(app);
  ASSERT_FALSE(thread.empty());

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
  Script script = reply_of(pieces);
  // After each piece's event the stream stops until the test has looked at the bubble.
  std::vector<std::shared_ptr<Gate>> reached, go_on;
  std::vector<Script::Step> steps;
  int bytes = 0;
  for (Script::Step& step : script.steps) {
    const bool is_bytes = std::holds_alternative<Script::Bytes>(step);
    steps.push_back(std::move(step));
    if (!is_bytes) continue;
    ++bytes;
    // The first event starts the message; the pieces follow it.
    if (bytes >= 2 && bytes <= static_cast<int>(pieces.size()) + 1) {
      reached.push_back(std::make_shared<Gate>());
      go_on.push_back(std::make_shared<Gate>());
      steps.push_back(Script::OpenGate{reached.back()});
      steps.push_back(Script::WaitGate{go_on.back()});
    }
  }
  ASSERT_EQ(reached.size(), pieces.size());
  script.steps = std::move(steps);
  server.route("POST", "/v1/messages", script);
  type_message(app, thread, "Plan the trip");

  std::string written;
  for (std::size_t n = 0; n < moments.size(); ++n) {
    ASSERT_TRUE(reached[n]->wait_for(std::chrono::seconds(30))) << moments[n].name;
    written += moments[n].piece;
    // The bubble has taken the text once its store holds all of it and a frame has passed.
    app.wait_for("return window.__ramifexTest.store.getState().streaming[arguments[0]] === arguments[1];",
                 nlohmann::json::array({thread, written}));
    app.run_async("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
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
    go_on[n]->open();
  }
}

}  // namespace
}  // namespace ramifex::testing
