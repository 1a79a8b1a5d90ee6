// The updater's runs over a scripted backend: what the page is told, in order, for each way a
// run can go; one run at a time; limits that pass; the loop.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "app/update/updates.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_update_backend.hpp"

namespace ramifex::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeUpdateBackend;
using testing::Gate;

// Sets a backend's answers and delays, starts runs with run_update_check, and compares the
// statuses told through the callback, in order, with the expected list. Many tests also read
// update_status_snapshot, because what was told last and what is kept can differ. To hold a run
// midway, a test puts a Gate in a backend step before starting the run on another thread, waits
// until the backend has counted the check, and opens the gate before joining. The last test needs
// no run and checks the JSON text of statuses.
constexpr std::string_view kRunning = "0.1.2";
const FoundRelease kRelease{"0.1.3", "Faster branching."};

// Members are built in the order declared, so mutex and told exist before updates, whose callback
// uses them, and are destroyed after it. Keep updates last. The callback captures this, so a
// fixture must stay where it was built.
struct Fixture {
  // The 30 s limits leave a gated test ample time to open its gate, while the 1 ms interval lets
  // the loop test go round quickly.
  explicit Fixture(bool enabled = true, UpdateLimits limits = {.check = 30s, .download = 30s, .interval = 1ms})
      : updates(std::string(kRunning), backend,
                [this](const UpdateStatus& status) {
                  std::lock_guard lock(mutex);
                  told.push_back(status);
                },
                enabled, limits) {}

  // Copies under the lock, since the callback may append from a run's own thread while the test
  // reads.
  std::vector<UpdateStatus> heard() {
    std::lock_guard lock(mutex);
    return told;
  }

  std::shared_ptr<FakeUpdateBackend> backend = std::make_shared<FakeUpdateBackend>();
  std::mutex mutex;
  std::vector<UpdateStatus> told;
  Updates updates;
};

struct RunCase {
  std::string name;
  bool manual;
  // Holds one of three answers: a release, a success with nothing in it, or an error text. A bare
  // std::nullopt in the table is therefore "nothing new", not a failure.
  std::expected<std::optional<FoundRelease>, std::string> check;
  std::expected<void, std::string> install;
  std::vector<UpdateStatus> heard;
};

TEST(Updates, EachRunTellsThePageEveryStepAndEndsInItsStatus) {
  const std::string failure = "Download request failed with status: 404";
  // The manual flag decides how a fruitless run ends. The 404 install failure ends as UpdateFailed
  // with its text when manual, but as UpdateIdle when automatic, with the text told to nobody. A
  // finished install ends as UpdateReady either way.
  const std::vector<RunCase> cases = {
      {"automatic, nothing new", false, std::nullopt, {}, {UpdateChecking{false}, UpdateIdle{}}},
      {"manual, nothing new", true, std::nullopt, {}, {UpdateChecking{true}, UpToDate{"0.1.2"}}},
      {"automatic, check fails", false, std::unexpected(std::string("no feed")), {},
       {UpdateChecking{false}, UpdateIdle{}}},
      {"manual, check fails", true, std::unexpected(std::string("no feed")), {},
       {UpdateChecking{true}, UpdateFailed{"no feed"}}},
      {"manual, installed", true, kRelease, {},
       {UpdateChecking{true}, UpdateDownloading{"0.1.3", true}, UpdateReady{"0.1.3", "Faster branching."}}},
      {"automatic, installed", false, kRelease, {},
       {UpdateChecking{false}, UpdateDownloading{"0.1.3", false}, UpdateReady{"0.1.3", "Faster branching."}}},
      {"manual, install fails", true, kRelease, std::unexpected(failure),
       {UpdateChecking{true}, UpdateDownloading{"0.1.3", true}, UpdateFailed{failure}}},
      {"automatic, install fails", false, kRelease, std::unexpected(failure),
       {UpdateChecking{false}, UpdateDownloading{"0.1.3", false}, UpdateIdle{}}},
  };
  for (const RunCase& test : cases) {
    SCOPED_TRACE(test.name);
    // A new fixture for each case, because a ready update kept from one case would stop the next
    // from asking the backend.
    Fixture fixture;
    fixture.backend->check_answer = test.check;
    fixture.backend->install_answer = test.install;
    run_update_check(fixture.updates, test.manual);
    EXPECT_EQ(fixture.heard(), test.heard);
    EXPECT_EQ(update_status_snapshot(fixture.updates), test.heard.back());
    // The flag must be down once the run is over, after manual runs too.
    EXPECT_FALSE(update_run_is_manual(fixture.updates));
  }
}

// The refusal is told to the manual run but not kept: the snapshot stays idle. Zero checks shows
// that both runs ended before reaching the backend.
TEST(Updates, OffInADevelopmentBuildOnlyAManualRunHearsWhy) {
  Fixture fixture(false);
  run_update_check(fixture.updates, false);
  EXPECT_TRUE(fixture.heard().empty());
  run_update_check(fixture.updates, true);
  EXPECT_EQ(fixture.heard(), (std::vector<UpdateStatus>{UpdateFailed{std::string(kUpdatesOff)}}));
  EXPECT_EQ(update_status_snapshot(fixture.updates), UpdateStatus{UpdateIdle{}});
  EXPECT_EQ(fixture.backend->checks, 0);
}

TEST(Updates, AReadyUpdateIsShownAgainToAManualRunAndFetchedNoMore) {
  Fixture fixture;
  fixture.backend->check_answer = kRelease;
  run_update_check(fixture.updates, false);
  const UpdateStatus ready = UpdateReady{"0.1.3", "Faster branching."};
  ASSERT_EQ(update_status_snapshot(fixture.updates), ready);
  // Drops what the first run told, so the lists below hold later runs only; the ready status kept
  // in updates is untouched.
  fixture.told.clear();

  run_update_check(fixture.updates, false);
  EXPECT_TRUE(fixture.heard().empty());
  run_update_check(fixture.updates, true);
  // The page hears a checking step although the backend's count stays at 1: the kept status
  // answers the manual run.
  EXPECT_EQ(fixture.heard(), (std::vector<UpdateStatus>{UpdateChecking{true}, ready}));
  EXPECT_EQ(update_status_snapshot(fixture.updates), ready);
  EXPECT_EQ(fixture.backend->checks, 1);
  EXPECT_EQ(fixture.backend->installs, 1);
}

TEST(Updates, AManualRequestDuringAnAutomaticCheckMakesItsOutcomeManual) {
  Fixture fixture;
  fixture.backend->check_step.gate = std::make_shared<Gate>();
  std::thread automatic([&] { run_update_check(fixture.updates, false); });
  // Without this wait the manual request could arrive first and become the run itself, instead of
  // joining the automatic one.
  ASSERT_TRUE(testing::eventually([&] { return fixture.backend->checks == 1; }));
  // Must return while the check is still held. If it waited for the run's end, the gate below
  // would never be opened.
  run_update_check(fixture.updates, true);
  EXPECT_EQ(update_status_snapshot(fixture.updates), UpdateStatus{UpdateChecking{true}});
  fixture.backend->check_step.gate->open();
  automatic.join();
  // The joining request adds a second checking status, now manual, and the one check then ends as
  // UpToDate where an automatic run would have ended idle.
  EXPECT_EQ(fixture.heard(), (std::vector<UpdateStatus>{UpdateChecking{false}, UpdateChecking{true}, UpToDate{"0.1.2"}}));
  EXPECT_EQ(fixture.backend->checks, 1);
}

// The flag raised during the check lasts through the later steps: the download is told as manual
// and the failure is shown. Left automatic, the same answers would end in UpdateIdle.
TEST(Updates, AManualRequestDuringTheCheckTurnsTheDownloadManual) {
  Fixture fixture;
  fixture.backend->check_answer = kRelease;
  fixture.backend->install_answer = std::unexpected(std::string("broken"));
  fixture.backend->check_step.gate = std::make_shared<Gate>();
  std::thread automatic([&] { run_update_check(fixture.updates, false); });
  ASSERT_TRUE(testing::eventually([&] { return fixture.backend->checks == 1; }));
  run_update_check(fixture.updates, true);
  fixture.backend->check_step.gate->open();
  automatic.join();
  EXPECT_EQ(fixture.heard(), (std::vector<UpdateStatus>{UpdateChecking{false}, UpdateChecking{true},
                                                        UpdateDownloading{"0.1.3", true}, UpdateFailed{"broken"}}));
}

TEST(Updates, TenSimultaneousManualRunsMakeOneCheck) {
  Fixture fixture;
  fixture.backend->check_step.gate = std::make_shared<Gate>();
  std::atomic<int> ended{0};
  std::vector<std::thread> runs;
  for (int i = 0; i < 10; ++i) {
    runs.emplace_back([&] {
      run_update_check(fixture.updates, true);
      ++ended;
    });
  }
  // Nine end at once; the one that got through waits in its check.
  ASSERT_TRUE(testing::eventually([&] { return ended == 9 && fixture.backend->checks == 1; }));
  fixture.backend->check_step.gate->open();
  for (auto& run : runs) run.join();
  EXPECT_EQ(fixture.backend->checks, 1);
  // Requests that join a run already manual add nothing, so ten calls give one checking status and
  // one outcome.
  EXPECT_EQ(fixture.heard(), (std::vector<UpdateStatus>{UpdateChecking{true}, UpToDate{"0.1.2"}}));
}

TEST(Updates, LimitsThatPassStopTheBackendAndSayWhichStepTimedOut) {
  struct LimitCase {
    std::string name;
    bool check_waits;
    bool manual;
    UpdateStatus last;
  };
  const std::vector<LimitCase> cases = {
      {"check, manual", true, true, UpdateFailed{std::string(kCheckTimedOut)}},
      {"check, automatic", true, false, UpdateIdle{}},
      {"download, manual", false, true, UpdateFailed{std::string(kDownloadTimedOut)}},
      {"download, automatic", false, false, UpdateIdle{}},
  };
  // The gate put in the chosen step is not opened by the test, so only the 20 ms limit can end
  // that step. The release is set for the download cases, which must get past the check to reach
  // the install.
  for (const LimitCase& test : cases) {
    SCOPED_TRACE(test.name);
    Fixture fixture(true, {.check = 20ms, .download = 20ms, .interval = 1ms});
    fixture.backend->check_answer = kRelease;
    (test.check_waits ? fixture.backend->check_step : fixture.backend->install_step).gate = std::make_shared<Gate>();
    run_update_check(fixture.updates, test.manual);
    EXPECT_EQ(fixture.heard().back(), test.last);
    EXPECT_EQ(update_status_snapshot(fixture.updates), test.last);
    EXPECT_EQ(fixture.backend->stopped, 1) << "the backend's work is stopped, not left running";
  }
}

// An install whose rename was done when the limit passed finishes, and its update is ready.
TEST(Updates, AnInstallPastItsRenameWhenTheLimitPassesIsReportedReady) {
  Fixture fixture(true, {.check = 30s, .download = 20ms, .interval = 1ms});
  fixture.backend->check_answer = kRelease;
  // With finish_when_stopped the install still gives its successful answer after being told to
  // stop. The run must believe that answer over the passed limit, so stopped is 1 and yet the
  // status is ready, not timed out.
  fixture.backend->install_step = {.gate = std::make_shared<Gate>(), .finish_when_stopped = true};
  run_update_check(fixture.updates, true);
  EXPECT_EQ(update_status_snapshot(fixture.updates), (UpdateStatus{UpdateReady{"0.1.3", "Faster branching."}}));
  EXPECT_EQ(fixture.backend->stopped, 1);
}

TEST(Updates, TheLoopRunsAgainAfterEachRunUntilStopped) {
  Fixture fixture;
  rt::CancelToken stop;
  std::thread loop([&] { update_loop(fixture.updates, stop); });
  ASSERT_TRUE(testing::eventually([&] { return fixture.backend->checks >= 3; }));
  stop.cancel();
  loop.join();
  // How many runs fit in before the stop depends on timing, so each status is checked by itself
  // instead of comparing the whole list.
  for (const UpdateStatus& status : fixture.heard()) {
    EXPECT_TRUE(status == UpdateStatus{UpdateChecking{false}} || status == UpdateStatus{UpdateIdle{}});
  }
}

TEST(Updates, TheStatusGoesToThePageAsCompactJsonWithItsKindFirst) {
  const std::vector<std::pair<UpdateStatus, std::string>> cases = {
      {UpdateIdle{}, R"({"kind":"idle"})"},
      {UpdateChecking{true}, R"({"kind":"checking","manual":true})"},
      {UpdateDownloading{"0.1.3", false}, R"({"kind":"downloading","version":"0.1.3","manual":false})"},
      {UpdateReady{"0.1.3", ""}, R"({"kind":"ready","version":"0.1.3","notes":""})"},
      {UpToDate{"0.1.2"}, R"({"kind":"upToDate","version":"0.1.2"})"},
      {UpdateFailed{"Say \"no\"\n"}, R"({"kind":"failed","message":"Say \"no\"\n"})"},
  };
  // Compares exact text, so key order and spacing count. Empty notes are still written, and the
  // quotes and line break in the failure message must come out as escapes.
  for (const auto& [status, text] : cases) EXPECT_EQ(serialize_update_status(status), text);
}

}  // namespace
}  // namespace ramifex::app
