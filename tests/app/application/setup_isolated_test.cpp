// Set-up reads the folders from the process environment, which these tests change.
#include "app/setup.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "app/page_events.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_hub.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/fake_update_backend.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::app {
namespace {

using testing::FakeHub;
using testing::FakeShell;
using testing::TempDir;

// Becomes one folder level, as in cache/org.example.Test/cli-scratch.
constexpr std::string_view kBundle = "org.example.Test";

// One call of setup_app with fakes, keeping what set-up handed over. The callbacks capture `this`,
// so the object has to stay alive and in place while they can be called. Tests may replace `shell`
// or `update_backend`, but only before run().
struct SetupRun {
  std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
  std::shared_ptr<FakeHub> hub = std::make_shared<FakeHub>();
  std::optional<HubSetup> hub_setup;
  std::vector<shell::MenuBar> menus;
  std::shared_ptr<UpdateBackend> update_backend;  // none: a development build

  std::expected<void, std::string> run(const rt::Environment& environment) {
    // Held before set-up starts, so the provider check cannot finish before a test has seen the
    // unchecked state. A test whose run succeeds calls release_refresh() afterwards.
    hub->hold_refresh();
    SetupInputs inputs{
        .bundle_id = kBundle,
        .product_name = "Ramifex",
        .environment = &environment,
        .make_hub =
            [this](HubSetup setup) {
              // Also shows whether a hub was asked for at all: it stays empty when set-up stops
              // earlier.
              hub_setup = std::move(setup);
              return hub;
            },
        .install_menu = [this](shell::MenuBar menu) { menus.push_back(std::move(menu)); },
        .version = "0.1.2",
        .make_update_backend = update_backend ? UpdateBackendFactory([this] { return update_backend; }) : nullptr,
    };
    return setup_app(shell, inputs);
  }
};

TEST(Setup, FoldersOverridesStateMenuAndTheProviderCheckInOrder) {
  TempDir dir;
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  auto environment = rt::Environment::capture();
  // Empty and removed are different cases: the empty override arrives as an empty program path,
  // the removed one as nullopt.
  environment.set("RAMIFEX_CLAUDE_BIN", "").remove("RAMIFEX_CODEX_BIN");

  SetupRun setup;
  ASSERT_TRUE(setup.run(environment));
  ASSERT_TRUE(setup.hub_setup);
  EXPECT_EQ(setup.hub_setup->scratch_folder, dir / "cache" / kBundle / "cli-scratch");
  EXPECT_EQ(setup.hub_setup->codex_home, dir / "data" / kBundle / "codex-home");
  EXPECT_EQ(setup.hub_setup->claude_program, std::filesystem::path());
  EXPECT_EQ(setup.hub_setup->codex_program, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir / "data")) << "set-up creates no folder";

  auto state = setup.shell->state().find<AppState>();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->data_folder, dir / "data" / kBundle);
  // Still false because the refresh is being held.
  EXPECT_FALSE(state->providers_checked.get());

  ASSERT_EQ(setup.menus.size(), 1u);
  const auto& first = setup.menus[0].front().items;
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(first[1].id, "check-updates");
  EXPECT_EQ(first[1].text, "Check for Updates…");
  EXPECT_EQ(first[1].accelerator, "");

  // Lets the provider check end. The event count is read with no wait of its own, so the event has
  // to be out before the flag turns true.
  setup.hub->release_refresh();
  EXPECT_TRUE(state->providers_checked.wait_for([](bool checked) { return checked; }));
  EXPECT_EQ(setup.shell->emitted(events::kProvidersChanged).size(), 1u);

  // A second registration keeps the first state.
  SetupRun again;
  // Sharing the shell means the second set-up meets a registry that already holds an AppState; the
  // pointer comparison shows that the first object stays.
  again.shell = setup.shell;
  ASSERT_TRUE(again.run(environment));
  EXPECT_EQ(setup.shell->state().find<AppState>(), state);
  again.hub->release_refresh();
}

// The loop checks at once; the menu item starts a manual check, which a development build
// answers with its reason.
TEST(Setup, TheUpdateLoopStartsAndTheMenuItemChecksByHand) {
  TempDir dir;
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  // Reads the emitted texts afresh at each call, in order, so it can be polled while the loop is
  // running.
  const auto changes = [](const SetupRun& setup) {
    std::vector<std::string> texts;
    for (const auto& entry : setup.shell->emitted(events::kUpdateChanged)) texts.push_back(entry.text);
    return texts;
  };

  SetupRun released;
  auto backend = std::make_shared<testing::FakeUpdateBackend>();
  // Set before run(), which picks the backend factory, or a null one, from this field.
  released.update_backend = backend;
  ASSERT_TRUE(released.run(rt::Environment::capture()));
  // The automatic check emits two texts, checking and idle. The manual check adds two more, which
  // puts its answer at index 3.
  ASSERT_TRUE(testing::eventually([&] { return changes(released).size() == 2; }));
  EXPECT_EQ(changes(released), (std::vector<std::string>{R"({"kind":"checking","manual":false})", R"({"kind":"idle"})"}));
  on_menu_event(*released.shell, kCheckUpdatesId);
  ASSERT_TRUE(testing::eventually([&] { return changes(released).size() == 4; }));
  EXPECT_EQ(changes(released)[3], R"({"kind":"upToDate","version":"0.1.2"})");
  // One check by the loop and one by hand.
  EXPECT_EQ(backend->checks, 2);
  released.hub->release_refresh();

  SetupRun development;
  ASSERT_TRUE(development.run(rt::Environment::capture()));
  // Another menu id must start nothing; the single text expected below belongs to the update item.
  on_menu_event(*development.shell, "about");
  on_menu_event(*development.shell, kCheckUpdatesId);
  // With no backend the failure is the first text, with no checking text before it.
  ASSERT_TRUE(testing::eventually([&] { return changes(development).size() == 1; }));
  EXPECT_EQ(changes(development)[0], R"({"kind":"failed","message":"Updates are off in development builds."})");
  development.hub->release_refresh();
}

// Set-up fails before it makes a hub, installs a menu or registers state. The variables belong to
// the whole process, so a test that needs folders sets them at its own start.
TEST(Setup, WithoutAHomeFolderNothingIsRegistered) {
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CACHE_HOME");
  ::unsetenv("HOME");
  SetupRun setup;
  auto done = setup.run(rt::Environment::capture());
  ASSERT_FALSE(done);
  EXPECT_EQ(setup_failed_message(done.error()), "Failed to setup app: no home folder is set");
  EXPECT_FALSE(setup.shell->state().find<AppState>());
  EXPECT_FALSE(setup.hub_setup);
  EXPECT_TRUE(setup.menus.empty());
}

TEST(Setup, TheUpdateItemGoesSecondInTheFirstSubmenuOnce) {
  auto menu = menu_with_update_item(shell::standard_menu("Ramifex"));
  std::vector<std::string> ids;
  for (const auto& item : menu.front().items) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"about", "check-updates", "quit"}));
  for (const auto& submenu : menu) {
    // The title test sits in the loop condition, so the first submenu gets no iterations and the
    // others are searched fully.
    for (std::size_t i = 0; submenu.title != menu.front().title && i < submenu.items.size(); ++i) {
      EXPECT_NE(submenu.items[i].id, "check-updates");
    }
  }
  // An empty bar has no first submenu to extend and comes back empty.
  EXPECT_TRUE(menu_with_update_item({}).empty());
}

}  // namespace
}  // namespace ramifex::app
