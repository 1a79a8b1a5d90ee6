/*
 * Follows an open request from the operating system's URL to the page. Tables check the steps on
 * their own: a file URL to a path, a path to a yes or no, and a list of URLs to one candidate. The
 * last test joins them through accept_open_request, which stores the path and emits an event, and
 * the command that takes the stored path.
 */
#include "app/open_request.hpp"

#include <gtest/gtest.h>

#include "app/command_dispatch.hpp"
#include "tests/support/fake_shell.hpp"

namespace ramifex::app {
namespace {

using testing::FakeShell;
using testing::ShellEntry;

TEST(OpenRequest, FileUrlsBecomePathsByteForByte) {
  struct Case {
    std::string url;
    std::optional<std::string> path;
  };
  // An empty host or localhost in any case is local; another host is refused. Escapes are decoded
  // to raw bytes, so %2F becomes a separator and %FF stays a lone byte that is not UTF-8. A
  // cut-off or non-hex escape, a NUL byte and a relative path give none. A query and fragment are
  // dropped.
  const Case cases[] = {
      {"file:///home/a/Plan.ramifex", "/home/a/Plan.ramifex"},
      {"file://localhost/home/a/x", "/home/a/x"},
      {"file://LocalHost/x", "/x"},
      {"file://server/home/a", std::nullopt},
      {"file:/a/b", "/a/b"},
      {"file:///a%20b/%E2%80%9Cq%E2%80%9D", "/a b/\u201cq\u201d"},
      {"file:///a%2Fb", "/a/b"},
      {"file:///a%FFb", "/a\xff" "b"},
      {"file:///a%2", std::nullopt},
      {"file:///a%zz", std::nullopt},
      {"file:///a%00b", std::nullopt},
      {"file:///a?q=1#f", "/a"},
      {"file:relative/path", std::nullopt},
      {"file://", std::nullopt},
      {"no scheme at all", std::nullopt},
  };
  for (const auto& c : cases) {
    auto path = file_url_path(c.url);
    EXPECT_EQ(path ? std::optional(path->string()) : std::nullopt, c.path) << c.url;
  }
}

TEST(OpenRequest, PackagesAreNamedByTheirExtensionInAnyCase) {
  for (const char* yes : {"/a/Plan.ramifex", "/a/Plan.RAMIFEX", "Plan.RamiFex", "/a/b.c.ramifex"}) {
    EXPECT_TRUE(is_package_path(yes)) << yes;
  }
  // A name that is nothing but ".ramifex" counts as a hidden file without an extension, and of
  // "Plan.ramifex.bak" just the last extension matters.
  for (const char* no : {"/a/.ramifex", "/a/Plan.ramifex.bak", "/a/Planramifex", "/", "/a/..", "/a/.", ""}) {
    EXPECT_FALSE(is_package_path(no)) << no;
  }
}

TEST(OpenRequest, TheLastUrlThatNamesAPackageOrAFileDirectlyInOneWins) {
  struct Case {
    std::vector<std::string> urls;
    std::optional<std::string> candidate;
  };
  // A file directly in a package stands for the package, but one a folder deeper does not. A last
  // URL that yields nothing falls back to an earlier one. Trailing slashes, doubled slashes and
  // "." are removed, while ".." stays as written.
  const Case cases[] = {
      {{"file:///Users/a/Plan.RAMIFEX/"}, "/Users/a/Plan.RAMIFEX"},
      {{"file:///Users/a/Plan.ramifex/notes.md"}, "/Users/a/Plan.ramifex"},
      {{"file:///Users/a/Plan.ramifex/threads/t.md"}, std::nullopt},
      {{"file:///Users/a/.ramifex"}, std::nullopt},
      {{"file:///Users/a/Plan.ramifex.bak"}, std::nullopt},
      {{"file:///a/One.ramifex", "file:///a/Two.ramifex"}, "/a/Two.ramifex"},
      {{"file:///a/One.ramifex", "file://other/a/Two.ramifex"}, "/a/One.ramifex"},
      {{"file:///a//./One.ramifex/./"}, "/a/One.ramifex"},
      {{"file:///a/x/../One.ramifex"}, "/a/x/../One.ramifex"},
      {{"file:///"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto candidate = open_candidate(c.urls);
    // Compared as strings, because path equality would treat "/a//b" and "/a/b" as the same.
    EXPECT_EQ(candidate ? std::optional(candidate->string()) : std::nullopt, c.candidate)
        << (c.urls.empty() ? "" : c.urls.back());
  }
}

TEST(OpenRequest, EachAcceptedRequestReplacesTheWaitingPathAndTellsThePage) {
  auto shell = std::make_shared<FakeShell>();
  shell->state().manage(std::make_shared<PendingOpen>());
  CommandDispatcher dispatcher(shell);
  auto queue = std::make_shared<shell::PageQueue>([] {});
  // Sends the take command under the given id and drains the queue, so each call returns just its
  // own reply.
  auto take = [&](std::uint64_t id) {
    EXPECT_TRUE(dispatcher.dispatch({std::string(kOpenRequestTake), nlohmann::json::object(), "main",
                                     std::make_shared<shell::Reply>(queue, id)}));
    return queue->take_all();
  };

  // Nothing has been accepted yet, and the answer is a successful null, not an error.
  EXPECT_EQ(take(1), (std::vector<shell::PageItem>{{1, R"({"id":1,"ok":true,"value":null})"}}));
  accept_open_request(*shell, std::vector<std::string>{"file:///a/First.ramifex"});
  // This names no package: it emits nothing and leaves the waiting path alone.
  accept_open_request(*shell, std::vector<std::string>{"file:///a/not-a-canvas.txt"});
  // %22 decodes to a quote, which must appear escaped in both the event and the reply.
  accept_open_request(*shell, std::vector<std::string>{"file:///a/Second%22.ramifex"});
  EXPECT_EQ(shell->log(), (std::vector<ShellEntry>{
                              {"emit", "canvas:open-request", R"("/a/First.ramifex")"},
                              {"emit", "canvas:open-request", R"("/a/Second\".ramifex")"},
                          }));
  // The second path replaced the first; they do not queue up.
  EXPECT_EQ(take(2), (std::vector<shell::PageItem>{{2, R"({"id":2,"ok":true,"value":"/a/Second\".ramifex"})"}}));
  // Taking the path cleared it, so the page cannot open the same request twice.
  EXPECT_EQ(take(3), (std::vector<shell::PageItem>{{3, R"({"id":3,"ok":true,"value":null})"}}));
  // A command name the dispatcher does not know is reported by false.
  EXPECT_FALSE(dispatcher.dispatch({"Canvas_open", nlohmann::json::object(), "main",
                                    std::make_shared<shell::Reply>(queue, 4)}));
}

}  // namespace
}  // namespace ramifex::app
