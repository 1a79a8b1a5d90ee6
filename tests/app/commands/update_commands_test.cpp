// The update commands through the dispatcher: the status and a manual check, the restart's
// refusals, the saved place byte for byte, a save that fails, concurrent restarts, the place
// saved for a page the shell reloads, and the one-time hand-over of the place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/commands/update_commands.hpp"
#include "app/page_reload.hpp"
#include "app/update/resume_state.hpp"
#include "app/update/updates.hpp"
#include "core/engine/busy.hpp"
#include "core/store/file_read.hpp"
#include "tests/app/commands/command_harness.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_update_backend.hpp"

namespace ramifex::app::commands {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;

// A command harness whose updater runs as version 0.1.2 on a fake backend, so each test sets the
// update's state or the check's answer itself. Status changes go out through the shell as the page
// would hear them.
struct UpdateHarness : CommandHarness {
  UpdateHarness() {
    // The backend is declared further down but already exists here, since default member
    // initializers run before the constructor's body.
    updates = shell->state().manage(std::make_shared<Updates>(
        "0.1.2", backend, [this](const UpdateStatus& status) { emit_update_changed(*shell, status); }, true));
  }

  // Sets the ready status directly, without a check or a download.
  void make_ready() { set_update_status(*updates, UpdateReady{"0.1.3", ""}); }
  fs::path resume_file() const { return data.path() / "resume.json"; }
  // An unreadable file gives "(none)", so a failed comparison shows at once that nothing was
  // saved.
  std::string resume_text() const { return store::read_file_bytes(resume_file()).value_or("(none)"); }
  std::size_t restarts() const {
    std::size_t count = 0;
    // Adds one for each exit request that carries the restart's code; an exit request with another
    // code is not counted.
    for (const auto& entry : shell->log()) count += entry.kind == "exit-request" && entry.text == "2147483647";
    return count;
  }

  std::shared_ptr<testing::FakeUpdateBackend> backend = std::make_shared<testing::FakeUpdateBackend>();
  std::shared_ptr<Updates> updates;
};

TEST(UpdateCommandsTest, StatusAnswersTheStoredStatusAndACheckRunsManually) {
  UpdateHarness harness;
  EXPECT_EQ(harness.call("update_status").value(), nlohmann::json::parse(R"({"kind":"idle"})"));
  harness.backend->check_answer = FoundRelease{"0.1.3", "Notes"};
  // The null answer does not carry the check's result. The result comes through the events and the
  // stored status, which is why the test waits below.
  EXPECT_EQ(harness.call("update_check").value(), nullptr);
  // The last step is told after it is stored: the run is over once the page has heard it.
  ASSERT_TRUE(testing::eventually([&] { return harness.shell->emitted("update:changed").size() == 3; }));
  EXPECT_EQ(harness.call("update_status").value(),
            nlohmann::json::parse(R"({"kind":"ready","version":"0.1.3","notes":"Notes"})"));
  const auto told = harness.shell->emitted("update:changed");
  ASSERT_EQ(told.size(), 3u);
  // Both steps carry manual, since the check came from the command. The third event is the ready
  // status, whose content was read through update_status above.
  EXPECT_EQ(told[0].text, R"({"kind":"checking","manual":true})");
  EXPECT_EQ(told[1].text, R"({"kind":"downloading","version":"0.1.3","manual":true})");
}

// Two things stand against this restart, a missing update and a running reply. The error has to be
// about the update; if work were looked at first, the answer would be the busy one with a count of
// 1.
TEST(UpdateCommandsTest, ARestartIsRefusedWithoutAReadyUpdateBeforeItLooksAtWork) {
  UpdateHarness harness;
  harness.create("A");
  harness.open_engine()->busy_map->lock()->emplace("t_running", rt::CancelToken());
  EXPECT_EQ(harness.call("update_restart", R"({"drafts":{}})").error(), "No update is ready.");
  EXPECT_FALSE(fs::exists(harness.resume_file()));
}

TEST(UpdateCommandsTest, RunningRepliesAndFilesBeingReadHoldTheRestartBack) {
  UpdateHarness harness;
  harness.make_ready();
  harness.create("A");
  auto engine = harness.open_engine();
  engine->busy_map->lock()->emplace("t_one", rt::CancelToken());
  engine->busy_map->lock()->emplace("t_two", rt::CancelToken());
  // This import belongs to no thread and still counts: two replies and one file make the 3 below.
  engine->import_map->lock()->emplace("i_000000000001", engine::ImportEntry{"i_000000000001", "a.txt", std::nullopt, {}});
  // Being busy is a normal answer with a count, not an error, and the drafts sent along are not
  // saved.
  EXPECT_EQ(harness.call("update_restart", R"({"drafts":{"composer:t":"x"}})").value(),
            nlohmann::json::parse(R"({"kind":"busy","count":3})"));
  EXPECT_FALSE(fs::exists(harness.resume_file()));
  EXPECT_EQ(harness.restarts(), 0u);
  // The count stops at the largest 32-bit value. Cutting 5,000,000,000 down to 32 bits would
  // instead report 705,032,704.
  EXPECT_EQ(restart_refusal_json(5'000'000'000), R"({"kind":"busy","count":4294967295})");
}

TEST(UpdateCommandsTest, TheSavedPlaceIsWrittenExactlyAndTheRestartIsAskedForWithoutAnAnswer) {
  struct Case {
    std::string name;
    bool canvas;
    std::string args;
    std::string file;  // "{canvas}" stands for the canvas's folder
  };
  // The second case sends its drafts out of order. By bytes the capital B comes before a and b, so
  // composer:B is written first. Its editor place is sent as a pair and written as an object with
  // named fields.
  const std::vector<Case> cases = {
      {"no canvas, empty drafts, no editor", false, R"({"drafts":{}})",
       "{\n  \"forVersion\": \"0.1.3\",\n  \"canvasPath\": null,\n  \"drafts\": {},\n  \"commenting\": null\n}\n"},
      {"canvas, drafts in byte order, editor", true,
       R"({"drafts":{"composer:b":"two","composer:B":"one","composer:a":"line\nbreak"},"commenting":["t_1","b_1"]})",
       "{\n  \"forVersion\": \"0.1.3\",\n  \"canvasPath\": \"{canvas}\",\n  \"drafts\": {\n"
       "    \"composer:B\": \"one\",\n    \"composer:a\": \"line\\nbreak\",\n    \"composer:b\": \"two\"\n  },\n"
       "  \"commenting\": {\n    \"threadId\": \"t_1\",\n    \"blockId\": \"b_1\"\n  }\n}\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    UpdateHarness harness;
    harness.make_ready();
    std::string expected = test.file;
    if (test.canvas) {
      harness.create("Plans");
      // The 8 is the length of the placeholder "{canvas}".
      expected.replace(expected.find("{canvas}"), 8, (harness.root / "Plans.ramifex").string());
    }
    // Started without waiting, because a restart that goes through is never answered and a plain
    // call would wait for nothing.
    const std::uint64_t id = harness.start("update_restart", test.args);
    // Once the exit is asked for, the place must already be on disk, so the file can be read right
    // after this wait.
    ASSERT_TRUE(testing::eventually([&] { return harness.restarts() == 1; }));
    EXPECT_EQ(harness.resume_text(), expected);
    // Compared as a whole list, so both the order and the absence of further stop calls are
    // checked: sign-ins are cancelled first, then the hub is shut down.
    EXPECT_EQ(harness.hub->stop_calls(),
              (std::vector<std::string>{"cancel_sign_ins_and_wait 1000", "hub_shutdown"}));
    // Leaves time for an answer that should not come; without the pause the next check could pass
    // too early.
    testing::pause_briefly();
    EXPECT_EQ(harness.answers_for(id), 0u);
    // The saved place must not leave its temporary file behind.
    for (const auto& entry : fs::directory_iterator(harness.data.path())) {
      EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    }
  }
}

TEST(UpdateCommandsTest, AWaitingRenameIsAppliedBeforeThePlaceIsSaved) {
  UpdateHarness harness;
  harness.make_ready();
  harness.create("Old");
  // Only the pending name is set; the folder is still Old.ramifex when the restart begins.
  harness.open_engine()->identity->lock()->pending_name = "New";
  harness.start("update_restart", R"({"drafts":{}})");
  ASSERT_TRUE(testing::eventually([&] { return harness.restarts() == 1; }));
  auto saved = parse_resume_state(harness.resume_text());
  ASSERT_TRUE(saved);
  // The path has to be the one after the rename. A place saved first would name Old.ramifex, which
  // is gone once the rename is done.
  EXPECT_EQ(saved->canvas_path, (harness.root / "New.ramifex").string());
}

TEST(UpdateCommandsTest, APlaceThatCannotBeSavedStopsTheRestart) {
  UpdateHarness harness;
  harness.make_ready();
  // A folder where the file belongs: the rename over it fails.
  fs::create_directories(harness.resume_file() / "in-the-way");
  auto answer = harness.call("update_restart", R"({"drafts":{}})");
  ASSERT_FALSE(answer);
  // Only the start is compared, since the system's own wording of the failure follows it.
  EXPECT_TRUE(answer.error().starts_with("Couldn't save your place: ")) << answer.error();
  EXPECT_EQ(harness.restarts(), 0u);
  // The failed rename must also clean up the temporary file it was meant to move.
  for (const auto& entry : fs::directory_iterator(harness.data.path())) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }
}

// Eight restarts are started at once, each with a draft of its own from "0" to "7". Which one is
// saved is left open; the test asks only for one whole place and one exit request.
TEST(UpdateCommandsTest, ConcurrentRestartsSaveOnePlaceAndAskForOneRestart) {
  UpdateHarness harness;
  harness.make_ready();
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 8; ++i) {
    ids.push_back(harness.start("update_restart", nlohmann::json{{"drafts", {{"composer:t", std::to_string(i)}}}}.dump()));
  }
  ASSERT_TRUE(testing::eventually([&] { return harness.restarts() == 1; }));
  // The wait above ends as soon as the count is 1, so a second request could still follow. The
  // pause and the repeated count would catch it.
  testing::pause_briefly();
  EXPECT_EQ(harness.restarts(), 1u);
  ASSERT_TRUE(parse_resume_state(harness.resume_text()));
  // The calls that came too late get no answer either, just like the one that went through.
  for (std::uint64_t id : ids) EXPECT_EQ(harness.answers_for(id), 0u);
}

TEST(UpdateCommandsTest, ThePlaceIsHandedOutOnceAndOnlyToItsVersion) {
  const ResumeState place{.for_version = "0.1.2",
                          .canvas_path = "/home/u/Plans.ramifex",
                          .drafts = {{"composer:t", "half"}},
                          .commenting = model::Anchor{"t", "b"}};
  // The answer expected in full, on one line and with the fields in a fixed order, unlike the
  // indented form of the file.
  const std::string compact =
      R"({"forVersion":"0.1.2","canvasPath":"/home/u/Plans.ramifex","drafts":{"composer:t":"half"},"commenting":{"threadId":"t","blockId":"b"}})";
  struct Case {
    std::string name;
    std::optional<std::string> file;  // none: no file
    std::optional<std::string> answer;
  };
  // The harness runs as 0.1.2, and the version has to match as text, so "0.1.2+b1" is turned away.
  // Drafts and version are required, the canvas and the editor may be missing and become null, and
  // an unknown key is ignored. The array form needs all four elements in order.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, std::nullopt},
      {"the running version", resume_file_text(place), compact},
      {"the array form", R"(["0.1.2","/home/u/Plans.ramifex",{"composer:t":"half"},["t","b"]])", compact},
      {"without canvas and editor",
       R"({"drafts":{},"forVersion":"0.1.2","extra":1})",
       R"({"forVersion":"0.1.2","canvasPath":null,"drafts":{},"commenting":null})"},
      {"another version", R"({"forVersion":"0.1.3","drafts":{}})", std::nullopt},
      {"a build suffix", R"({"forVersion":"0.1.2+b1","drafts":{}})", std::nullopt},
      {"no drafts", R"({"forVersion":"0.1.2"})", std::nullopt},
      {"no version", R"({"drafts":{}})", std::nullopt},
      {"a key twice", R"({"forVersion":"0.1.2","forVersion":"0.1.2","drafts":{}})", std::nullopt},
      {"a draft that is no text", R"({"forVersion":"0.1.2","drafts":{"a":1}})", std::nullopt},
      {"an anchor without its block", R"({"forVersion":"0.1.2","drafts":{},"commenting":{"threadId":"t"}})",
       std::nullopt},
      {"three elements", R"(["0.1.2",null,{}])", std::nullopt},
      {"text after the value", R"({"forVersion":"0.1.2","drafts":{}} x)", std::nullopt},
      {"not JSON", "resume", std::nullopt},
  };
  // Compared as text, because the parsed comparison in the loop does not see the order of the
  // fields.
  EXPECT_EQ(resume_state_json(place), compact) << "fields in order";
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    UpdateHarness harness;
    if (test.file) std::ofstream(harness.resume_file(), std::ios::binary) << *test.file;
    auto first = harness.call("resume_take");
    ASSERT_TRUE(first) << first.error();
    // A default json value is null, which is the answer when there is no place to hand out.
    EXPECT_EQ(first.value(), test.answer ? nlohmann::json::parse(*test.answer) : nlohmann::json());
    // The file goes in every case, also when it does not read or belongs to another version, so
    // the second call finds nothing.
    EXPECT_FALSE(fs::exists(harness.resume_file()));
    EXPECT_EQ(harness.call("resume_take").value(), nullptr);
  }
}

TEST(UpdateCommandsTest, APageReloadedByTheShellTakesBackItsCanvasAndTheDraftsItLastMirrored) {
  struct Case {
    const char* name;
    bool canvas;
    nlohmann::json mirrored;
    const char* answer;  // resume_take's answer, "{canvas}" standing for the canvas's folder
  };
  const nlohmann::json anchor = {{"threadId", "t_1"}, {"blockId", "b_1"}};
  // The mirror is what the page last told of its drafts. The case with a number as a draft fails
  // to read as a whole, so it gives no drafts at all, but the open canvas is still saved.
  const Case cases[] = {
      {"the canvas with its drafts and editor", true,
       {{"drafts", {{"composer:t_1", "half"}, {"comment:t_1:b_1", "a note"}}}, {"commenting", anchor}},
       R"({"forVersion":"0.1.2","canvasPath":"{canvas}","drafts":{"comment:t_1:b_1":"a note","composer:t_1":"half"},)"
       R"("commenting":{"threadId":"t_1","blockId":"b_1"}})"},
      {"nothing mirrored yet", true, nullptr,
       R"({"forVersion":"0.1.2","canvasPath":"{canvas}","drafts":{},"commenting":null})"},
      {"a mirror that does not read keeps the canvas", true, {{"drafts", {{"composer:t_1", 1}}}},
       R"({"forVersion":"0.1.2","canvasPath":"{canvas}","drafts":{},"commenting":null})"},
      {"no canvas open", false, {{"drafts", {{"composer:t_1", "half"}}}, {"commenting", nullptr}},
       R"({"forVersion":"0.1.2","canvasPath":null,"drafts":{"composer:t_1":"half"},"commenting":null})"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    UpdateHarness harness;
    std::string expected = test.answer;
    if (test.canvas) {
      harness.create("Plans");
      expected.replace(expected.find("{canvas}"), 8, (harness.root / "Plans.ramifex").string());
    }
    // The version given here must equal the harness's own 0.1.2, or resume_take would hold the
    // place back.
    ASSERT_TRUE(save_place_for_reload(*harness.shell, "0.1.2", test.mirrored));
    EXPECT_EQ(harness.call("resume_take").value(), nlohmann::json::parse(expected));
  }
}

}  // namespace
}  // namespace ramifex::app::commands
