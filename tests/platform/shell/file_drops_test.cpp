/*
 * Checks how files dragged onto the window become paths and page events. The first tests cover the
 * two pure steps, reading paths out of a URI list and scaling a pointer position. The rest plays
 * scripted drags through FileDropsSequence, which takes motion, leave, drop and data as they come,
 * reports to the page through a callback and tells its caller through return values when to ask
 * for the list or finish the drop.
 */
#include "platform/shell/file_drops.hpp"
#include "platform/shell/file_drops_sequence.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ramifex::shell {
namespace {

TEST(FileDrops, OnlyLocalFilesOfAUriListArePaths) {
  // Besides its files the list holds a comment line, a web address and an empty line, all skipped,
  // and its last line has no line ending.
  std::string list =
      "# dragged from the file manager\r\n"
      "file:///home/u/notes.md\r\n"
      "file:///home/u/with%20space%20%C3%A9.pdf\r\n"
      "https://example.com/page\r\n"
      "\r\n"
      "file:///tmp/last";
  EXPECT_EQ(paths_from_uri_list(list),
            (std::vector<std::string>{"/home/u/notes.md", "/home/u/with space \xc3\xa9.pdf", "/tmp/last"}));
  EXPECT_TRUE(paths_from_uri_list("").empty());
  // A bare line feed ends a line as well as CR LF does, and one refused URI does not spoil the
  // others.
  EXPECT_EQ(paths_from_uri_list("file://localhost/home/u/a.txt\nfile://LocalHost/b.md\nfile://nas/share/x.pdf\n"),
            (std::vector<std::string>{"/home/u/a.txt", "/b.md"}));
  EXPECT_TRUE(paths_from_uri_list("not a uri\n").empty());
}

// Only a file of this machine is a path: no host or "localhost", written in any case; a
// file URI that names another host, or hides its host or a separator in escapes, is refused.
TEST(FileDrops, AFileUriIsAPathOnlyWhenItNamesThisMachine) {
  // Ordinary escapes are decoded, so "a%23b%20c.md" becomes "a#b c.md". An escaped slash or NUL
  // refuses the whole URI instead, since no file name can contain either.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"file://localhost/home/u/a.txt", {"/home/u/a.txt"}},
      {"file://LOCALHOST/x.md", {"/x.md"}},
      {"FILE:///up.md", {"/up.md"}},
      {"file:///tmp/a%23b%20c.md", {"/tmp/a#b c.md"}},
      {"file://nas/share/x.pdf", {}},
      {"file://127.0.0.1/x.pdf", {}},
      {"file://localhost:80/x.pdf", {}},
      {"file://user@localhost/x.pdf", {}},
      {"file://%6Cocalhost/x.pdf", {}},
      {"file:///etc%2Fpasswd", {}},
      {"file:///a%00b", {}},
  };
  for (const auto& [uri, paths] : cases) EXPECT_EQ(paths_from_uri_list(uri + "\r\n"), paths) << uri;
}

TEST(FileDrops, PositionsAreWidgetCoordinatesTimesTheScale) {
  EXPECT_EQ(physical_position(10.5, 20, 1), nlohmann::json({{"x", 10.5}, {"y", 20.0}}));
  EXPECT_EQ(physical_position(10, 20, 2), nlohmann::json({{"x", 20.0}, {"y", 40.0}}));
}

// One desktop drag as GTK delivers it, step by step: "motion X" / "drop X" (the pointer at
// X,0), "leave", "settle" (the loop turn after a leave), "data" (the URI list of
// file:///a.md arrives). The log holds what the page hears and what the caller is told to
// do: "ask" for the list, "finish" the drop with the source, hand the data to the "view".
std::vector<std::string> play(const std::vector<std::string>& steps) {
  std::vector<std::string> log;
  // A log line is the event name, then the paths and the x position if the payload has them: an
  // enter shows as drag:enter ["/a.md"] @1.0, while a leave is the bare name.
  FileDropsSequence sequence([&](std::string_view event, const nlohmann::json& payload) {
    std::string line(event);
    if (payload.contains("paths")) line += " " + payload["paths"].dump();
    if (payload.contains("position")) line += " @" + payload["position"]["x"].dump();
    log.push_back(line);
  });
  for (const auto& step : steps) {
    auto space = step.find(' ');
    std::string verb = step.substr(0, space);
    double x = space == std::string::npos ? 0 : std::stod(step.substr(space + 1));
    // True means the caller must request the URI list now. Events are logged by the callback
    // during the call, so one sent by the same step stands before its "ask".
    if (verb == "motion" && sequence.motion(physical_position(x, 0, 1))) log.push_back("ask");
    if (verb == "drop" && sequence.drop(physical_position(x, 0, 1))) log.push_back("ask");
    if (verb == "leave") sequence.leave();
    if (verb == "settle") sequence.leave_settled();
    if (verb == "data") {
      // The list may complete a drop, which logs the event first and "finish" after it. Other
      // results than the two below log nothing here: an enter already shows through its event, and
      // a late list leaves no trace.
      auto taken = sequence.data("file:///a.md\r\n");
      if (taken == FileDropsSequence::Data::kDropped) log.push_back("finish");
      if (taken == FileDropsSequence::Data::kNotOurs) log.push_back("view");
    }
  }
  return log;
}

// The log expected for a drag is everything in order, both the page's events and the caller's
// "ask", "finish" and "view".
struct DragCase {
  const char* name;
  std::vector<std::string> steps;
  std::vector<std::string> heard;
};

TEST(FileDropsSequence, ThePageHearsEnterThenOverThenDropOrLeaveWhateverOrderGtkUses) {
  // A leave also comes just before a drop, so it counts only once it settles. In the first case
  // "drop 4" arrives before "settle", no drag:leave goes out, and the second "data" brings the
  // drop. Lists are matched to requests: where a drag left before its list came, "drop 2" asks
  // again, the first "data" answers the abandoned request and yields nothing, and the second
  // yields the drop.
  const std::vector<DragCase> cases = {
      {"a drag that drops",
       {"motion 1", "data", "motion 2", "motion 3", "leave", "drop 4", "settle", "data"},
       {"ask", R"(drag:enter ["/a.md"] @1.0)", "drag:over @2.0", "drag:over @3.0", "ask",
        R"(drag:drop ["/a.md"] @4.0)", "finish"}},
      {"a drag that leaves",
       {"motion 1", "data", "motion 2", "leave", "settle", "settle"},
       {"ask", R"(drag:enter ["/a.md"] @1.0)", "drag:over @2.0", "drag:leave"}},
      {"a drag that comes back before the leave settles",
       {"motion 1", "data", "leave", "motion 2", "settle", "drop 3", "data"},
       {"ask", R"(drag:enter ["/a.md"] @1.0)", "drag:over @2.0", "ask", R"(drag:drop ["/a.md"] @3.0)", "finish"}},
      {"moves before the list is in go out as the enter's position",
       {"motion 1", "motion 2", "motion 3", "data", "motion 4"},
       {"ask", R"(drag:enter ["/a.md"] @3.0)", "drag:over @4.0"}},
      {"a drop with no enter",
       {"drop 5", "data"},
       {"ask", R"(drag:drop ["/a.md"] @5.0)", "finish"}},
      {"a drop before the enter's list: one list, one drop, at the drop's position",
       {"motion 1", "leave", "drop 2", "settle", "data"},
       {"ask", R"(drag:drop ["/a.md"] @2.0)", "finish"}},
      {"a drag that leaves before its list came was never shown",
       {"motion 1", "leave", "settle", "data", "motion 2", "data"},
       {"ask", "ask", R"(drag:enter ["/a.md"] @2.0)"}},
      {"a drag dropped at once after one that left before its list came: the late list is not the drop's",
       {"motion 1", "leave", "settle", "drop 2", "data", "data"},
       {"ask", "ask", R"(drag:drop ["/a.md"] @2.0)", "finish"}},
      {"a second drag after a drop starts afresh",
       {"drop 1", "data", "motion 2", "data", "leave", "settle"},
       {"ask", R"(drag:drop ["/a.md"] @1.0)", "finish", "ask", R"(drag:enter ["/a.md"] @2.0)", "drag:leave"}},
      {"data nobody here asked for stays the view's",
       {"data", "leave", "settle"},
       {"view"}},
  };
  // Whole logs are compared, so an extra, missing or misplaced event fails the case as much as a
  // wrong one.
  for (const auto& c : cases) EXPECT_EQ(play(c.steps), c.heard) << c.name;
}

}  // namespace
}  // namespace ramifex::shell
