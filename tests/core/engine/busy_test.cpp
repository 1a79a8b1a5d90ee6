/*
 * Checks the bookkeeping of running replies and file imports, and the orderly stop built on it.
 * Acquiring a thread gives a mark made of a guard and a cancel token; the thread stays busy until
 * the guard is released or dropped. An engine counts as idle when no reply and no import is
 * registered, and stopping cancels the replies, then waits for both to end or for a time limit.
 * Several tests run a second task to see what blocks and what does not.
 */
#include "core/engine/busy.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/engine/identity.hpp"
#include "core/rt/task.hpp"
#include "tests/support/canvas_records.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::engine {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

class BusyTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::shared_ptr<Engine> engine = make_engine(model::Canvas{dir.path() / "Ideas.ramifex", {}, {}, {}, {}});

  // Returns the mark to the caller, who must keep it in a variable: dropping it frees the thread
  // and cancels the token.
  BusyMark acquire(std::string_view thread_id) {
    auto mark = acquire_busy_guard(*engine, thread_id);
    EXPECT_TRUE(mark.has_value());
    return std::move(*mark);
  }
};

TEST_F(BusyTest, FreshEngineIsIdle) {
  EXPECT_TRUE(running_threads(*engine).empty());
  EXPECT_EQ(import_count(*engine), 0u);
  EXPECT_FALSE(engine->title_model->lock()->has_value());
  EXPECT_EQ(engine->revision_counter.load(), 0u);
  EXPECT_FALSE(engine->closing.cancelled());
  EXPECT_FALSE(engine->closed.cancelled());
  EXPECT_EQ(canvas_name(*engine), "Ideas");
}

TEST_F(BusyTest, OneReplyPerThreadAndAFreshTokenAfterRelease) {
  BusyMark first = acquire("t_a");
  EXPECT_EQ(acquire_busy_guard(*engine, "t_a").error(), model::CoreError::message("This thread is still replying."));
  // The token is copied before the guard is given up, so the test can see that release cancels it.
  // A later reply on the same thread must get a token of its own, not this cancelled one.
  const rt::CancelToken old_token = first.token;
  release_busy_guard(std::move(first.guard));
  EXPECT_TRUE(old_token.cancelled());
  EXPECT_TRUE(running_threads(*engine).empty());
  BusyMark second = acquire("t_a");
  EXPECT_FALSE(second.token.cancelled());
}

TEST_F(BusyTest, DroppedGuardGivesTheMarkBack) {
  rt::CancelToken token;
  {
    BusyMark mark = acquire("t_a");
    token = mark.token;
  }
  EXPECT_TRUE(token.cancelled());
  EXPECT_TRUE(running_threads(*engine).empty());
}

// Cancelling only asks the reply to stop. The thread remains listed until its holder gives the
// mark back.
TEST_F(BusyTest, CancelTurnCancelsButKeepsTheThreadBusy) {
  cancel_turn(*engine, "t_idle");  // nothing to cancel, nothing reported
  BusyMark mark = acquire("t_a");
  cancel_turn(*engine, "t_a");
  EXPECT_TRUE(mark.token.cancelled());
  EXPECT_EQ(running_threads(*engine), std::vector<std::string>{"t_a"});
}

TEST_F(BusyTest, RunningThreadsInByteOrder) {
  BusyMark c = acquire("t_c");
  BusyMark a = acquire("t_a");
  BusyMark upper = acquire("T_z");
  BusyMark b = acquire("t_b");
  // Upper case sorts before lower case in byte order, so "T_z" leads although z is the last
  // letter.
  EXPECT_EQ(running_threads(*engine), (std::vector<std::string>{"T_z", "t_a", "t_b", "t_c"}));
}

TEST_F(BusyTest, ImportTicketsCountUpZeroPadded) {
  EXPECT_EQ(next_import_ticket(*engine), "i_000000000000");
  EXPECT_EQ(next_import_ticket(*engine), "i_000000000001");
  // The number is padded to twelve digits, which keeps tickets in counting order when they are
  // compared as text.
  EXPECT_EQ(import_ticket(123456789012), "i_123456789012");
}

TEST_F(BusyTest, CanvasIsIdleOnlyWithoutRepliesAndImports) {
  {
    BusyMark mark = acquire("t_a");
    EXPECT_FALSE(canvas_is_idle(*engine->busy_map, *engine->import_map));
  }
  engine->import_map->lock()->emplace("i_000000000000", ImportEntry{"i_000000000000", "a.pdf", "t_a", {}});
  EXPECT_FALSE(canvas_is_idle(*engine->busy_map, *engine->import_map));
  engine->import_map->lock()->clear();

  // The result is a lock as well as an answer: while it is held, no new reply can be acquired.
  std::optional<BusyLock> idle = canvas_is_idle(*engine->busy_map, *engine->import_map);
  ASSERT_TRUE(idle);
  std::atomic<bool> acquired = false;
  auto other = rt::spawn("acquire", [&] {
    auto mark = acquire_busy_guard(*engine, "t_b");
    acquired = mark.has_value();
  });
  // Gives the other task time to reach the lock, so the check after it means something.
  testing::pause_briefly();
  EXPECT_FALSE(acquired.load()) << "a reply started while the canvas was held idle";
  // Letting go of the lock is what allows the waiting acquire to finish, so it must come before
  // the join.
  idle.reset();
  EXPECT_TRUE(other.join().has_value());
  EXPECT_TRUE(acquired.load());
}

TEST_F(BusyTest, StopWithNothingRunningAnswersAtOnce) {
  EXPECT_TRUE(engine->cancel_all_and_wait(5s));
  EXPECT_TRUE(engine->closing.cancelled());
  EXPECT_TRUE(engine->closed.cancelled());
}

TEST_F(BusyTest, StopGivesUpOnAReplyThatNeverEnds) {
  BusyMark stuck = acquire("t_a");
  const auto start = std::chrono::steady_clock::now();
  // The mark is never released, so the wait must end by the limit and return false. The token and
  // both engine signals are cancelled all the same.
  EXPECT_FALSE(engine->cancel_all_and_wait(100ms));
  const auto took = std::chrono::steady_clock::now() - start;
  // The mark stays held: only the limit can have ended the wait.
  EXPECT_GE(took, 100ms);
  EXPECT_TRUE(stuck.token.cancelled());
  EXPECT_TRUE(engine->closing.cancelled());
  EXPECT_TRUE(engine->closed.cancelled());
}

TEST_F(BusyTest, StopWaitsForAReplyStartedDuringTheWaitWithoutCancellingIt) {
  std::optional<BusyMark> running = acquire("t_a");
  // The limit is far longer than the test needs, so a true result comes from the releases and not
  // from time running out.
  auto stop = rt::spawn("stop", [&] { return engine->cancel_all_and_wait(std::chrono::minutes(2)); });
  // The second reply may start only after the first is seen cancelled; started earlier, it could
  // be caught by the same round of cancelling.
  ASSERT_TRUE(eventually([&] { return running->token.cancelled(); }));
  std::optional<BusyMark> late = acquire("t_b");
  release_busy_guard(std::move(running->guard));
  testing::pause_briefly();
  EXPECT_FALSE(late->token.cancelled());
  EXPECT_FALSE(stop.finished());
  release_busy_guard(std::move(late->guard));
  EXPECT_EQ(stop.join(), true);
}

TEST_F(BusyTest, StopWaitsForFilesStillBeingRead) {
  // An import alone, with no busy thread, must hold up the stop.
  engine->import_map->lock()->emplace("i_000000000000", ImportEntry{"i_000000000000", "a.pdf", std::nullopt, {}});
  auto stop = rt::spawn("stop", [&] { return engine->cancel_all_and_wait(std::chrono::minutes(2)); });
  ASSERT_TRUE(eventually([&] { return engine->closing.cancelled(); }));
  testing::pause_briefly();
  EXPECT_FALSE(stop.finished());
  // The two signals mark different stages: closing is raised when the stop begins, closed only
  // once the waiting is over.
  EXPECT_FALSE(engine->closed.cancelled());
  engine->import_map->lock()->clear();
  EXPECT_EQ(stop.join(), true);
  EXPECT_TRUE(engine->closed.cancelled());
}

}  // namespace
}  // namespace ramifex::engine
