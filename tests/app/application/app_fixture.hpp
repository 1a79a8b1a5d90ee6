#pragma once
// The application's state over a fake shell and a fake hub, with engines over real canvas
// folders: what the sink, quitting and settings tests share.
#include <memory>

#include "app/app_state.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/fake_hub.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::testing {

struct AppFixture {
  AppFixture()
      : shell(std::make_shared<FakeShell>()),
        hub(std::make_shared<FakeHub>()),
        state(shell->state().manage(
            std::make_shared<app::AppState>(data.path(), hub, rt::make_watch(false).second))) {}

  // Opens the canvas: the slot holds its engine from now on.
  void open(const EngineFixture& canvas) { state->open_canvas.replace(canvas.engine); }

  TempDir data;
  std::shared_ptr<FakeShell> shell;
  std::shared_ptr<FakeHub> hub;
  std::shared_ptr<app::AppState> state;
};

}  // namespace ramifex::testing
