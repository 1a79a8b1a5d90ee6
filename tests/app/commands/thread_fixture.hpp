#pragma once
// A canvas open in the command harness with threads put in as records (saved with the
// manifest), argument objects for the thread and note commands, and reads of the stored
// records, in memory and as the files hold them.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/engine/busy.hpp"
#include "core/model/canvas.hpp"
#include "core/model/ids.hpp"
#include "core/store/manifest_file.hpp"
#include "core/store/thread_md.hpp"
#include "tests/app/commands/command_harness.hpp"
#include "tests/support/canvas_folder_builder.hpp"
#include "tests/support/canvas_records.hpp"
#include "tests/support/eventually.hpp"

namespace ramifex::testing {

inline std::string message_id(std::string_view tag) {
  std::string id = fmt::format("m_{}", tag);
  id.resize(model::ID_LENGTH, '0');
  return id;
}

inline nlohmann::json anchor_json(std::string_view thread, std::string_view block) {
  return nlohmann::json{{"threadId", thread}, {"blockId", block}};
}

class ThreadsHarness : public CommandHarness {
 public:
  explicit ThreadsHarness(std::shared_ptr<engine::Provider> provider = nullptr) : CommandHarness(std::move(provider)) {
    create("Plan");
  }

  // Puts the thread into the open canvas with a window, and saves it and the manifest.
  void put(model::Thread thread) {
    auto engine = open_engine();
    auto canvas = engine->canvas->lock();
    const std::string id = thread.id;
    add(*canvas, std::move(thread));
    EXPECT_TRUE(store::save_thread(*canvas, id).has_value());
    EXPECT_TRUE(store::save_manifest(*canvas).has_value());
  }

  // Changes the open canvas in memory only.
  template <class Change>
  void edit(Change change) {
    auto engine = open_engine();
    auto canvas = engine->canvas->lock();
    change(*canvas);
  }

  model::Canvas in_memory() {
    auto engine = open_engine();
    return *engine->canvas->lock();
  }

  std::filesystem::path folder() { return in_memory().path; }
  model::Canvas on_disk() { return open_or_fail(folder()); }

  // Waits until no reply runs in the open canvas, so that nothing writes after the test.
  bool settle() {
    auto engine = open_engine();
    return eventually([&] { return engine::running_threads(*engine).empty(); });
  }

  Answer call_json(std::string_view name, const nlohmann::json& args) { return call(name, args.dump()); }
};

}  // namespace ramifex::testing
