// What a sign-in reads from its program's output and the sentences it answers with.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/hub/sign_in_output.hpp"
#include "core/hub/sign_in_texts.hpp"

namespace ramifex::hub {
namespace {

using namespace std::chrono_literals;

struct RecordedUrl {
  std::string provider;
  std::string url;
  bool operator==(const RecordedUrl&) const = default;
};

// The views handed to the callback are copied into strings, because the comparison happens after
// the emitting call has returned.
class UrlRecorder final : public SignInEvents {
 public:
  void signin_url(std::string_view provider, std::string_view url) override {
    urls.push_back({std::string(provider), std::string(url)});
  }
  std::vector<RecordedUrl> urls;
};

TEST(SignInOutput, TheFirstAddressIsSentOnceAndTheLastLineKept) {
  struct Case {
    std::vector<std::string> lines;
    std::optional<std::string> url;
    std::optional<std::string> last_line;
  };
  const std::string long_line(250, 'x');
  const std::vector<Case> cases = {
      {{"Open this link: https://auth.example/x?y=1).\n"}, "https://auth.example/x?y=1",
       "Open this link: https://auth.example/x?y=1)."},
      {{"https://\n"}, "https://", "https://"},
      {{"see xhttps://auth.example/x\n"}, std::nullopt, "see xhttps://auth.example/x"},
      {{"go\u3000https://a.example/\u3000now\n"}, "https://a.example/", "go\u3000https://a.example/\u3000now"},
      {{"go\u00a0https://b.example/\"';>,\n"}, "https://b.example/", "go\u00a0https://b.example/\"';>,"},
      {{"first https://one.example\n", "second https://two.example\n"}, "https://one.example",
       "second https://two.example"},
      {{"  the end  \n", " \t\n", "\n"}, std::nullopt, "the end"},
      {{long_line + "\n"}, std::nullopt, std::string(200, 'x')},
      {{std::string(199, 'y') + "\u00e9\u00e9\n"}, std::nullopt, std::string(199, 'y') + "\u00e9"},
      {{}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The watch carries the sent flag and the last line from one call to the next, so each case
    // needs a fresh one. Blank lines after `the end` leave that text in place.
    SignInWatch watch{"codex", {}, false};
    UrlRecorder events;
    for (const std::string& line : c.lines) emit_signin_url(watch, line, events);
    std::vector<RecordedUrl> expected;
    if (c.url) expected.push_back({"codex", *c.url});
    EXPECT_EQ(events.urls, expected) << ::testing::PrintToString(c.lines);
    EXPECT_EQ(watch.url_sent, c.url.has_value());
    EXPECT_EQ(watch.last_line, c.last_line) << ::testing::PrintToString(c.lines);
  }
}

// What a reader hands on of what the program wrote, with a small cap on a line.
std::vector<std::string> lines_read(const std::string& written, std::size_t cap) {
  auto pipe = rt::make_pipe();
  EXPECT_TRUE(pipe.has_value());
  // Writing happens on a second thread, since a pipe holds a limited amount and a 20000-byte line
  // could block a writer that nobody reads from. The write end moves into the thread, so this
  // function keeps no open end that would hold back the end of input.
  std::thread writer([fd = std::move(pipe->write), written] { (void)fd.write_all(written); });
  std::vector<std::string> lines;
  read_sign_in_lines(pipe->read, cap, [&](std::string line) {
    lines.push_back(std::move(line));
    return true;
  });
  // Joining comes after the read loop; the other way round, a full pipe would leave both sides
  // waiting.
  writer.join();
  return lines;
}

TEST(SignInOutput, LinesKeepTheirFeedAndTheLastPieceCounts) {
  struct Case {
    std::string written;
    std::size_t cap;
    std::vector<std::string> lines;
  };
  const std::string big(20000, 'b');
  // A cap of 4 cuts `abcdefghij\n` into `abcd`, `efgh` and `ij\n`, so only the final piece of a
  // long line carries the feed. The byte FF comes out as U+FFFD, the three bytes EF BF BD.
  const std::vector<Case> cases = {
      {"one\ntwo\n", 1024, {"one\n", "two\n"}},
      {"one\nlast", 1024, {"one\n", "last"}},
      {"", 1024, {}},
      {"\n\n", 1024, {"\n", "\n"}},
      {"abcdefghij\nk", 4, {"abcd", "efgh", "ij\n", "k"}},
      {big + "\n", 1u << 20, {big + "\n"}},
      {"bad \xff byte\n", 1024, {"bad \xef\xbf\xbd byte\n"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lines_read(c.written, c.cap), c.lines) << c.written.substr(0, 20);
}

TEST(SignInOutput, AReaderStopsWhenNoOneListens) {
  std::size_t delivered = 0;
  auto pipe = rt::make_pipe();
  ASSERT_TRUE(pipe.has_value());
  std::thread writer([fd = std::move(pipe->write)] { (void)fd.write_all("a\nb\nc\n"); });
  // The callback's result decides whether reading goes on: the first line returns true, the second
  // false, and `c` is not delivered.
  read_sign_in_lines(pipe->read, 1024, [&](std::string) { return ++delivered < 2; });
  writer.join();
  EXPECT_EQ(delivered, 2u);
}

// 61 seconds round up to 2 minutes, and zero is still reported as 1 minute. The noun turns plural
// from 2 on.
TEST(SignInTexts, TimeoutInWholeMinutesRoundedUp) {
  EXPECT_EQ(sign_in_timeout_message(1s), "Sign-in timed out after 1 minute. Try again.");
  EXPECT_EQ(sign_in_timeout_message(60s), "Sign-in timed out after 1 minute. Try again.");
  EXPECT_EQ(sign_in_timeout_message(61s), "Sign-in timed out after 2 minutes. Try again.");
  EXPECT_EQ(sign_in_timeout_message(600s), "Sign-in timed out after 10 minutes. Try again.");
  EXPECT_EQ(sign_in_timeout_message(0ms), "Sign-in timed out after 1 minute. Try again.");
}

// Without an exit code the sentence is a general one, and the 9 in the second field does not show
// in it.
TEST(SignInTexts, ExitText) {
  EXPECT_EQ(sign_in_exit_text(rt::ExitStatus{1, std::nullopt}), "it exited with code 1");
  EXPECT_EQ(sign_in_exit_text(rt::ExitStatus{std::nullopt, 9}), "it stopped unexpectedly");
}

}  // namespace
}  // namespace ramifex::hub
