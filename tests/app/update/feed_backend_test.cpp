// The self-updater against a feed over real HTTPS on 127.0.0.1 with minisign signatures: what
// it offers, what it refuses, and that the program is replaced whole or not at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/update/feed_backend.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/loopback_http_server.hpp"
#include "tests/support/minisign_keys.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tls_front.hpp"

namespace ramifex::app {
namespace {

namespace fs = std::filesystem;
using testing::Script;

constexpr std::string_view kOldProgram = "#!/bin/sh\necho old\n";
constexpr std::string_view kNewProgram = "#!/bin/sh\necho new 0.1.3\n";
constexpr std::string_view kFilePath = "/releases/ramifex-0.1.3";

// Made on first use and then shared by the tests of this process, so signatures and the configured
// key come from the same pair.
const testing::MinisignKeys& release_keys() {
  static const testing::MinisignKeys keys;
  return keys;
}
// A second pair, for signatures that are well formed but not made with the configured key.
const testing::MinisignKeys& other_keys() {
  static const testing::MinisignKeys keys;
  return keys;
}

// An installed old program in a folder of its own, and a feed that offers a signed 0.1.3. Tests
// change a single thing by serving a route again or by adjusting the backend's settings.
struct FeedFixture {
  FeedFixture() {
    testing::write_file(program(), kOldProgram);
    // Set after writing, with a mode that a newly created file would hardly have by chance, so the
    // test can tell that an update carried it over.
    fs::permissions(program(), fs::perms(0750));
    serve_release("0.1.3", release_keys().sign(kNewProgram, "version:0.1.3"));
    server.route("GET", std::string(kFilePath), Script::fixed(200, std::string(kNewProgram), "application/octet-stream"));
  }

  fs::path program() const { return install / "ramifex"; }

  void serve_release(std::string_view version, std::string_view signature, std::string url = "") {
    // Without a url of its own the release points at the TLS front, which passes requests on to
    // the plain server.
    if (url.empty()) url = front.base_url() + std::string(kFilePath);
    // The signature travels as the base64 form of the whole signature text, not only of its
    // signature line.
    nlohmann::json feed = {{"version", version},
                           {"notes", "Faster branching."},
                           {"pub_date", "2026-12-01T00:00:00Z"},
                           {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", testing::base64(signature)}}}}}};
    server.route("GET", "/latest.json", Script::fixed(200, feed.dump()));
  }

  // The defaults fit the served release. adjust runs last, so a test can override any of them
  // before the backend takes the settings over.
  FeedBackend backend(std::function<void(FeedBackendConfig&)> adjust = nullptr) {
    FeedBackendConfig config{.endpoint = front.base_url() + "/latest.json",
                             .public_key = release_keys().configured_key(),
                             .platform_key = "linux-x86_64",
                             .running_version = "0.1.2",
                             .program = program(),
                             .ca_file = front.ca_file()};
    if (adjust) adjust(config);
    return FeedBackend(std::move(config));
  }

  // Counts at the server behind the front, so it shows what was really fetched and not what the
  // backend reports.
  std::size_t file_requests() const {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.target == kFilePath;
    return count;
  }

  // Nothing of an attempt is left beside the program.
  bool no_leftovers() const {
    for (const auto& entry : fs::directory_iterator(install.path())) {
      if (entry.path().filename() != "ramifex") return false;
    }
    return true;
  }

  testing::LoopbackHttpServer server;
  // Needs the server's port, so the server has to stay declared above it.
  testing::TlsFront front{server.port()};
  testing::TempDir install;
};

TEST(FeedBackend, AVerifiedReleaseReplacesTheProgramWholeWithItsPermissions) {
  FeedFixture fixture;
  FeedBackend backend = fixture.backend();
  auto found = backend.check({});
  ASSERT_TRUE(found) << found.error();
  // There are two layers: the outer one says whether the check worked, the inner one whether it
  // found a newer release.
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->version, "0.1.3");
  EXPECT_EQ((*found)->notes, "Faster branching.");
  auto installed = backend.install({});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(testing::read_file(fixture.program()), kNewProgram);
  EXPECT_EQ(fs::status(fixture.program()).permissions(), fs::perms(0750));
  EXPECT_TRUE(fixture.no_leftovers());
  const auto requests = fixture.server.requests();
  // One request for the feed and one for the file; installing uses what the check found and does
  // not read the feed again.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("Accept"), "application/octet-stream");
  EXPECT_EQ(backend.install({}).error(), kNoUpdateToInstall) << "the release is taken out once";
}

// getline drops the line ends, and with_line puts one after each line, so a text that ends with a
// line break comes back unchanged except for the replaced line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string line_at(const std::string& text, std::size_t index) { return lines_of(text).at(index); }

std::string with_line(const std::string& text, std::size_t index, const std::string& line) {
  auto lines = lines_of(text);
  lines.at(index) = line;
  std::string joined;
  for (const auto& each : lines) joined += each + "\n";
  return joined;
}

TEST(FeedBackend, AReleaseThatDoesNotVerifyNeverReplacesTheProgram) {
  const std::string good = release_keys().sign(kNewProgram, "version:0.1.3");
  const std::string by_other = other_keys().sign(kNewProgram, "version:0.1.3");
  struct Case {
    std::string name;
    std::string signature;
    std::string served;
    std::string failure;
  };
  // The flipped byte breaks the file's own signature. The next two cases leave that intact, so
  // only the check of the trusted comment can refuse them. For "another version named" both
  // signatures are right, and the refusal rests on the comment saying 0.1.4 while the feed offers
  // 0.1.3.
  const std::vector<Case> cases = {
      {"a flipped byte", good, "#!/bin/sh\necho new 0.1.4\n",
       "The update's signature does not match the downloaded file."},
      {"an edited comment", with_line(good, 2, "trusted comment: version:0.1.3 edited"), std::string(kNewProgram),
       "The update's trusted comment is not signed by the update key."},
      {"a global signature by another key",
       with_line(good, 3, line_at(by_other, 3)),
       std::string(kNewProgram), "The update's trusted comment is not signed by the update key."},
      {"another key", by_other, std::string(kNewProgram), "The update was signed with another key."},
      {"another version named", release_keys().sign(kNewProgram, "version:0.1.4"), std::string(kNewProgram),
       "The update's signature was made for another version."},
      {"a legacy signature", release_keys().sign(kNewProgram, "version:0.1.3", true), std::string(kNewProgram),
       "The update's signature is of the legacy kind, which is not accepted."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FeedFixture fixture;
    // Serves the feed again over the one from the fixture's constructor, now with this case's
    // signature.
    fixture.serve_release("0.1.3", test.signature);
    fixture.server.route("GET", std::string(kFilePath), Script::fixed(200, test.served, "application/octet-stream"));
    FeedBackend backend = fixture.backend();
    // The check succeeds in each case; the signature is refused at the install, once there is a
    // file to hold it against.
    ASSERT_TRUE(backend.check({}));
    auto installed = backend.install({});
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), test.failure);
    // The file was fetched but refused, so the old program has to be there byte for byte, with no
    // partial file beside it.
    EXPECT_EQ(testing::read_file(fixture.program()), kOldProgram);
    EXPECT_TRUE(fixture.no_leftovers());
  }
}

TEST(FeedBackend, OnlyAHigherVersionIsOffered) {
  // None of these is above the running 0.1.2. By the rules of semantic versioning, 0.1.2-rc.1
  // comes before 0.1.2, and the build part of 0.1.2+build.7 does not count, which makes it equal.
  for (std::string_view version : {"0.1.2", "0.1.1", "0.1.2-rc.1", "0.1.2+build.7", "0.0.9"}) {
    SCOPED_TRACE(version);
    FeedFixture fixture;
    fixture.serve_release(version, release_keys().sign(kNewProgram, fmt::format("version:{}", version)));
    FeedBackend backend = fixture.backend();
    auto found = backend.check({});
    ASSERT_TRUE(found) << found.error();
    // Nothing newer is a successful check with an empty result, not a failure.
    EXPECT_FALSE(*found);
    EXPECT_EQ(backend.install({}).error(), kNoUpdateToInstall);
    EXPECT_EQ(fixture.file_requests(), 0u);
  }
  FeedFixture fixture;
  // A pre-release is offered when it is higher: 0.2.0-rc.1 comes before 0.2.0 but after 0.1.2.
  fixture.serve_release("0.2.0-rc.1", release_keys().sign(kNewProgram, "version:0.2.0-rc.1"));
  auto found = fixture.backend().check({});
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->version, "0.2.0-rc.1");
}

TEST(FeedBackend, ACheckThatFindsNothingForgetsTheEarlierFind) {
  FeedFixture fixture;
  FeedBackend backend = fixture.backend();
  ASSERT_TRUE(*backend.check({}));
  // The feed goes back to the running version, as if 0.1.3 had been withdrawn after the first
  // check.
  fixture.serve_release("0.1.2", release_keys().sign(kNewProgram, "version:0.1.2"));
  ASSERT_FALSE(*backend.check({}));
  // If the earlier find were kept, this would install 0.1.3 although the last check offered
  // nothing.
  EXPECT_EQ(backend.install({}).error(), kNoUpdateToInstall);
}

TEST(FeedBackend, FeedsThatDoNotReadOrNameNoReleaseForThisPlatformFail) {
  // Expected texts are prefixes, since the parser's own words may follow. The version "three"
  // comes with an empty platform list and the version is still what gets reported, so it is judged
  // before the platform is looked up. A missing version counts as a feed that does not read.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "The update feed could not be read: "},
      {R"({"version":"0.1.3","platforms":{"darwin-aarch64":{"url":"https://x","signature":""}}})",
       "The update feed has no release for linux-x86_64."},
      {R"({"version":"three","platforms":{}})", "The update feed names no valid version: three"},
      {R"({"platforms":{}})", "The update feed could not be read: "},
  };
  for (const auto& [feed, failure] : cases) {
    SCOPED_TRACE(feed);
    FeedFixture fixture;
    fixture.server.route("GET", "/latest.json", Script::fixed(200, feed));
    auto found = fixture.backend().check({});
    ASSERT_FALSE(found);
    EXPECT_TRUE(found.error().starts_with(failure)) << found.error();
  }
}

TEST(FeedBackend, TransfersGoOnlyOverHttpsWithinTheirCaps) {
  FeedFixture fixture;
  // The feed itself over plain HTTP: refused before anything is asked.
  auto plain = fixture.backend([&](FeedBackendConfig& config) { config.endpoint = fixture.server.base_url() + "/latest.json"; });
  auto refused = plain.check({});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(fixture.server.requests().empty()) << refused.error();

  // A redirect to plain HTTP is not followed.
  Script redirect = Script::fixed(302, "", "text/plain");
  // The target is on the same plain server, so a followed redirect would show up among its
  // requests.
  redirect.headers.emplace_back("Location", fixture.server.base_url() + "/plain");
  fixture.server.route("GET", std::string(kFilePath), redirect);
  FeedBackend backend = fixture.backend();
  ASSERT_TRUE(*backend.check({}));
  EXPECT_FALSE(backend.install({}));
  for (const auto& request : fixture.server.requests()) EXPECT_NE(request.target, "/plain");
  EXPECT_EQ(testing::read_file(fixture.program()), kOldProgram);

  // An error status, and a file above the cap.
  fixture.server.route("GET", std::string(kFilePath), Script::fixed(404, "missing", "text/plain"));
  // Checks again before each install, so the attempt does not depend on what the failed one before
  // it left in the backend.
  ASSERT_TRUE(*backend.check({}));
  EXPECT_EQ(backend.install({}).error(), "Download request failed with status: 404");
  fixture.server.route("GET", std::string(kFilePath), Script::fixed(200, std::string(kNewProgram), "application/octet-stream"));
  // The new program is 25 bytes long, well above the cap of 8. This is a separate backend, so it
  // needs a check of its own before it can install.
  FeedBackend capped = fixture.backend([](FeedBackendConfig& config) { config.max_program_bytes = 8; });
  ASSERT_TRUE(*capped.check({}));
  EXPECT_EQ(capped.install({}).error(), "The update is larger than allowed.");
  EXPECT_EQ(testing::read_file(fixture.program()), kOldProgram);
  EXPECT_TRUE(fixture.no_leftovers());
}

TEST(FeedBackend, AStoppedDownloadLeavesTheProgramAndNoTemporary) {
  FeedFixture fixture;
  // The server answers with the head and then sends no body, so the download stays open until it
  // is cancelled.
  fixture.server.route("GET", std::string(kFilePath), Script::stall_after_head());
  FeedBackend backend = fixture.backend();
  ASSERT_TRUE(*backend.check({}));
  rt::CancelToken stop;
  std::thread stopper([&] {
    // Cancels only after the request has reached the server; an earlier cancel would stop the
    // install before the download had begun.
    if (testing::eventually([&] { return fixture.file_requests() == 1; })) stop.cancel();
  });
  auto installed = backend.install(stop);
  // Joined before the first ASSERT, because a failing ASSERT returns at once and destroying a
  // thread that is still joinable ends the whole test program.
  stopper.join();
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "The update was cancelled.");
  EXPECT_EQ(testing::read_file(fixture.program()), kOldProgram);
  EXPECT_TRUE(fixture.no_leftovers());
}

TEST(FeedBackend, AFolderThatCannotBeWrittenFailsBeforeTheFileIsFetched) {
  FeedFixture fixture;
  // Root writes into any folder of a writable file system; /proc takes no new file from anyone.
  const bool root = ::geteuid() == 0;
  // Readable but not writable, so no new file can be put beside the program.
  if (!root) fs::permissions(fixture.install.path(), fs::perms(0555));
  FeedBackend backend = fixture.backend([&](FeedBackendConfig& config) {
    if (root) config.program = "/proc/ramifex";
  });
  ASSERT_TRUE(*backend.check({}));
  auto installed = backend.install({});
  // Given back before the checks, so the temporary folder can be emptied even when one of them
  // fails.
  if (!root) fs::permissions(fixture.install.path(), fs::perms(0755));
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().starts_with("Ramifex can't replace its program at ")) << installed.error();
  // The folder is tried before the download, so a program that can't be replaced costs no
  // transfer.
  EXPECT_EQ(fixture.file_requests(), 0u);
}

TEST(FeedBackend, LeftoversOfAnEarlierAttemptAreSweptAway) {
  FeedFixture fixture;
  // Stands for a download that was broken off in an earlier run. no_leftovers accepts the program
  // alone, so this file must be gone after the install.
  testing::write_file(fixture.install / ".ramifex-update.1.part", "half");
  FeedBackend backend = fixture.backend();
  ASSERT_TRUE(*backend.check({}));
  ASSERT_TRUE(backend.install({}));
  EXPECT_TRUE(fixture.no_leftovers());
}

}  // namespace
}  // namespace ramifex::app
