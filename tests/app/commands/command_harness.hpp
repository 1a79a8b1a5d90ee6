#pragma once
// The application's commands end to end without GTK: the real dispatcher, store and engine
// over a temporary data folder and canvas root, a fake shell that records events and window
// titles, a fake hub whose "test" provider plays a script, and a page queue of its own that
// collects the answers. `call` gives the answer or the sentence, and fails the test when no
// answer comes within 10 s, so a lost answer never hangs a test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app_events.hpp"
#include "app/app_state.hpp"
#include "app/command_dispatch.hpp"
#include "app/commands/command_call.hpp"
#include "app/open_request.hpp"
#include "core/engine/busy.hpp"
#include "core/engine/send_message.hpp"
#include "core/store/thread_windows.hpp"
#include "platform/shell/page_queue.hpp"
#include "tests/support/fake_hub.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/scripted_provider.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::testing {

// What the page receives: the value's JSON, or the failure sentence.
using Answer = std::expected<nlohmann::json, std::string>;

inline constexpr std::string_view kTestModel = "test:m";

// The argument objects of the commands that take a path, a provider or a thread.
inline std::string path_args(const std::filesystem::path& path) { return nlohmann::json{{"path", path.string()}}.dump(); }
inline std::string provider_args(std::string_view provider) { return nlohmann::json{{"provider", provider}}.dump(); }
inline std::string thread_args(std::string_view thread) { return nlohmann::json{{"threadId", thread}}.dump(); }

class CommandHarness {
 public:
  explicit CommandHarness(std::shared_ptr<engine::Provider> provider = nullptr)
      : shell(std::make_shared<FakeShell>()), hub(std::make_shared<FakeHub>()) {
    hub->providers["test"] = provider ? provider : std::make_shared<ScriptedProvider>(ProviderScript{delta("Hi"), done()});
    hub->models = {std::string(kTestModel)};
    start_app(hub, rt::make_watch(false).second);
  }

  // The application over `app_hub` in place of the fake hub, with that first-check signal.
  CommandHarness(std::shared_ptr<app::ProviderHub> app_hub, rt::WatchReceiver<bool> providers_checked)
      : shell(std::make_shared<FakeShell>()), hub(std::make_shared<FakeHub>()) {
    start_app(std::move(app_hub), std::move(providers_checked));
  }

  // Sends the call and returns at once with its id; "Command {} not found" is queued as the
  // bridge does for a name no one handles.
  std::uint64_t start(std::string_view name, std::string_view args_json = "{}", bool bytes = false) {
    return start_with(name, nlohmann::json::parse(args_json), bytes);
  }

  // As start, with arguments as a value (which may hold bytes that no JSON text could).
  std::uint64_t start_with(std::string_view name, nlohmann::json args, bool bytes = false) {
    const std::uint64_t id = next_id_++;
    auto reply = std::make_shared<shell::Reply>(queue_, id);
    if (!dispatcher->dispatch({std::string(name), std::move(args), "main", reply, bytes})) {
      reply->reject(shell::command_not_found_text(name));
    }
    return id;
  }

  // Waits for the command's answer; the limit only turns a hang into a failure.
  Answer wait(std::uint64_t id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(mutex_);
        for (const shell::PageItem& item : queue_->take_all()) {
          auto parsed = nlohmann::json::parse(item.text);
          items_.emplace(parsed.at("id").get<std::uint64_t>(), std::move(parsed));
        }
        if (auto found = items_.find(id); found != items_.end()) {
          EXPECT_EQ(items_.count(id), 1u) << "answered twice";
          const nlohmann::json item = found->second;
          if (item.at("ok").get<bool>()) return item.at("value");
          return std::unexpected(item.at("error").get<std::string>());
        }
      }
      // The page's queue tells no one when an item arrives: it is looked at again.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "no answer within 60 s";
    return std::unexpected(std::string("(no answer)"));
  }

  Answer call(std::string_view name, std::string_view args_json = "{}", bool bytes = false) {
    return wait(start(name, args_json, bytes));
  }

  // Every answer that arrived for `id` so far (one, once answered).
  std::size_t answers_for(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    for (const shell::PageItem& item : queue_->take_all()) {
      auto parsed = nlohmann::json::parse(item.text);
      items_.emplace(parsed.at("id").get<std::uint64_t>(), std::move(parsed));
    }
    return items_.count(id);
  }

  // Creates a canvas at root/{name}.ramifex and opens it; fails the test when it does not.
  nlohmann::json create(std::string_view name) {
    auto answer = call("canvas_create", path_args(root / std::string(name)));
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(nlohmann::json());
  }

  std::shared_ptr<engine::Engine> open_engine() const { return state->open_canvas.get(); }

  // No reply runs in the open canvas.
  bool idle() const { return engine::running_threads(*open_engine()).empty(); }

  // Adds a thread on the test provider to the open canvas, saved.
  std::string add_thread(std::string_view name = "Talk") {
    auto engine = open_engine();
    auto canvas = engine->canvas->lock();
    auto id = store::create_root_thread(*canvas, kTestModel, name);
    EXPECT_TRUE(id.has_value());
    return id.value_or("");
  }

  // Sends a message in the open canvas, as message_send will, and waits until its reply runs.
  void send(const std::string& thread_id, std::string_view text = "Hello") {
    auto engine = open_engine();
    auto sent = engine::send_message(*engine, thread_id, text, std::make_shared<app::AppEvents>(shell, engine));
    ASSERT_TRUE(sent.has_value());
  }

  TempDir data;
  TempDir canvases;
  const std::filesystem::path& root = canvases.path();
  std::shared_ptr<FakeShell> shell;
  std::shared_ptr<FakeHub> hub;
  std::shared_ptr<app::commands::CommandLimits> limits;
  std::shared_ptr<app::AppState> state;
  std::unique_ptr<app::CommandDispatcher> dispatcher;

 private:
  void start_app(std::shared_ptr<app::ProviderHub> app_hub, rt::WatchReceiver<bool> providers_checked) {
    shell->state().manage(std::make_shared<app::PendingOpen>());
    limits = shell->state().manage(std::make_shared<app::commands::CommandLimits>());
    state = shell->state().manage(
        std::make_shared<app::AppState>(data.path(), std::move(app_hub), std::move(providers_checked)));
    dispatcher = std::make_unique<app::CommandDispatcher>(shell);
  }

  std::shared_ptr<shell::PageQueue> queue_ = std::make_shared<shell::PageQueue>([] {});
  std::mutex mutex_;
  std::multimap<std::uint64_t, nlohmann::json> items_;
  std::atomic<std::uint64_t> next_id_{1};
};

}  // namespace ramifex::testing
