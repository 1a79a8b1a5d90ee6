/*
 * Checks that a canvas rename asked for during work waits as a pending name and is carried out
 * later by moving the folder. The tests queue names with defer_canvas_rename and then call
 * apply(), which gives nothing while a busy guard or an import entry exists. After a move, the
 * folder on disk, the identity and the canvas must agree on the path; after a refusal the pending
 * name is dropped. The remaining tests cover the title model slot, the wording of a failed rename
 * and the order of the engine's locks.
 */
#include "core/engine/identity.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/engine/busy.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::engine {
namespace {

namespace fs = std::filesystem;

class IdentityTest : public ::testing::Test {
 protected:
  IdentityTest() {
    fs::create_directory(dir / "Old.ramifex");
    engine = make_engine(model::Canvas{dir / "Old.ramifex", {}, {}, {}, {}});
  }

  // Applies a waiting rename the way the end of a reply does, under the canvas mutex.
  std::optional<RenameOutcome> apply() {
    // The canvas is locked first because taking it under the busy map aborts a debug build; the
    // other three are passed as lockable objects.
    auto canvas = engine->canvas->lock();
    return apply_pending_rename(*canvas, *engine->busy_map, *engine->import_map, *engine->identity);
  }

  testing::TempDir dir;
  std::shared_ptr<Engine> engine;
};

TEST_F(IdentityTest, PendingNameShowsAtOnceAndMovesOnceIdle) {
  auto mark = acquire_busy_guard(*engine, "t_a");
  defer_canvas_rename(*engine, "First");
  // The second name replaces the first, so the folder goes straight from "Old" to "New" and
  // "First.ramifex" never appears.
  defer_canvas_rename(*engine, "New");
  EXPECT_EQ(canvas_name(*engine), "New");
  EXPECT_FALSE(apply()) << "a rename must wait while a reply runs";
  EXPECT_TRUE(fs::exists(dir / "Old.ramifex"));
  release_busy_guard(std::move(mark->guard));

  const auto outcome = apply();
  ASSERT_TRUE(outcome);
  const auto* moved = std::get_if<RenameOutcome::Moved>(&outcome->value);
  ASSERT_NE(moved, nullptr);
  // The outcome holds paths with links resolved. The old folder is gone by now and fs::canonical
  // would fail on it, so only its parent is resolved.
  EXPECT_EQ(moved->previous, fs::canonical(dir.path()) / "Old.ramifex");
  EXPECT_EQ(moved->current, fs::canonical(dir.path()) / "New.ramifex");
  EXPECT_TRUE(fs::exists(dir / "New.ramifex"));
  EXPECT_FALSE(fs::exists(dir / "First.ramifex"));
  EXPECT_EQ(canvas_name(*engine), "New");
  EXPECT_EQ(engine->identity->lock()->folder_path, moved->current);
  EXPECT_EQ(engine->canvas->lock()->path, moved->current);
  EXPECT_FALSE(apply()) << "nothing is pending any more";
}

TEST_F(IdentityTest, AFileStillBeingReadKeepsTheRenamePending) {
  // One import entry is enough to hold the rename back, even with no thread busy.
  engine->import_map->lock()->emplace("i_000000000000", ImportEntry{"i_000000000000", "a.pdf", std::nullopt, {}});
  defer_canvas_rename(*engine, "New");
  EXPECT_FALSE(apply());
  engine->import_map->lock()->clear();
  EXPECT_TRUE(apply());
}

TEST_F(IdentityTest, RefusedMoveReportsAndKeepsTheOldName) {
  fs::create_directory(dir / "Taken.ramifex");
  defer_canvas_rename(*engine, "Taken");
  EXPECT_EQ(apply(), (RenameOutcome{RenameOutcome::Failed{
                         "Couldn't rename the canvas to “Taken”: There's already a canvas or file named "
                         "“Taken” in this folder. It keeps the name “Old”."}}));
  EXPECT_EQ(canvas_name(*engine), "Old");
  // The refused name is cleared, so a later apply doesn't try it again.
  EXPECT_FALSE(engine->identity->lock()->pending_name);
}

TEST_F(IdentityTest, TakingThePendingNameBringsTheFolderNameBack) {
  EXPECT_EQ(take_pending_rename(*engine), std::nullopt);
  EXPECT_EQ(canvas_name(*engine), "Old");
  defer_canvas_rename(*engine, "New");
  EXPECT_EQ(take_pending_rename(*engine), "New");
  EXPECT_EQ(canvas_name(*engine), "Old");
  EXPECT_FALSE(apply());
  EXPECT_TRUE(fs::exists(dir / "Old.ramifex"));
}

TEST_F(IdentityTest, TitleModelSlot) {
  set_title_model(*engine, "anthropic:haiku");
  EXPECT_EQ(*engine->title_model->lock(), "anthropic:haiku");
  set_title_model(*engine, std::nullopt);
  EXPECT_EQ(*engine->title_model->lock(), std::nullopt);
}

TEST(RenameFailedMessage, UsesTheErrorsOwnTextWithoutFinalStops) {
  struct Case {
    const char* name;
    model::CoreError error;
    std::string clause;
  };
  // Final stops are stripped before the message adds its own, so "Odd..." gives "Odd" and not
  // "Odd....". A list of problems becomes one general clause, without the text of the single
  // problem.
  const std::vector<Case> cases = {
      {"sentence", model::CoreError::message("A canvas name can't contain / or :."), "A canvas name can't contain / or :"},
      {"several stops", model::CoreError::message("Odd..."), "Odd"},
      {"input/output error without its io prefix",
       model::CoreError::io(model::IoError::from_errno(EACCES)), "Permission denied (os error 13)"},
      {"problems", model::CoreError::problems({model::Problem{"ramifex.json", "bad"}}), "canvas has problems"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rename_failed_message("New", "Old", c.error),
              "Couldn't rename the canvas to “New”: " + c.clause + ". It keeps the name “Old”.")
        << c.name;
  }
}

// Each pair is taken in the wrong order; debug builds stop the process at the second lock.
TEST(EngineLockOrderDeathTest, OutOfOrderLocksAbort) {
  if constexpr (!rt::kLockOrderChecks) GTEST_SKIP() << "the lock order is checked in debug builds";
  // This style starts the test binary afresh for each death check instead of relying on a bare
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir;
  auto engine = make_engine(model::Canvas{dir / "C.ramifex", {}, {}, {}, {}});
  struct Case {
    const char* name;
    void (*take_in_wrong_order)(Engine&);
  };
  // Each pair reverses a rule: canvas before busy map and registry, busy map before identity and
  // import map, registry before title model.
  const Case cases[] = {
      {"canvas under the busy map", [](Engine& e) { auto a = e.busy_map->lock(); auto b = e.canvas->lock(); }},
      {"busy map under the identity", [](Engine& e) { auto a = e.identity->lock(); auto b = e.busy_map->lock(); }},
      {"busy map under the import map", [](Engine& e) { auto a = e.import_map->lock(); auto b = e.busy_map->lock(); }},
      {"registry under the title model", [](Engine& e) { auto a = e.title_model->lock(); auto b = e.registry->read(); }},
      {"canvas under the registry", [](Engine& e) { auto a = e.registry->read(); auto b = e.canvas->lock(); }},
  };
  for (const Case& c : cases) {
    EXPECT_DEATH(c.take_in_wrong_order(*engine), "lock order violated") << c.name;
  }
}

}  // namespace
}  // namespace ramifex::engine
