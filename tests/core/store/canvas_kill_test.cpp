#include <chrono>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/store/canvas_folder.hpp"
#include "tests/support/canvas_folder_builder.hpp"
#include "tests/support/peer_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::store {
namespace {

using ramifex::testing::block_id;
using ramifex::testing::thread_id;

// A child re-saves every file of a canvas in a loop and is killed at random moments:
// whenever the kill lands, the canvas opens again without a problem.
TEST(CanvasKill, AKilledSaverNeverLeavesACanvasThatWillNotOpen) {
  ramifex::testing::TempDir dir;
  const auto folder = dir / "c.ramifex";
  ramifex::testing::CanvasFolderBuilder(folder)
      .thread({thread_id("one"), {block_id("one"), block_id("two")}})
      .thread({thread_id("two"), {block_id("three")}, {{thread_id("one"), block_id("two")}}})
      .thread({thread_id("three"), {}})
      .file("shelf.json",
            R"([{"id":"s_aaaaaaaaaaaa","kind":"block","source":{"threadId":"t_one000000000","blockId":"b_one000000000"},"md":"x","createdAt":"2026-03-01T09:30:00Z"}])")
      .file("attachments.json",
            R"([{"id":"a-ba7816bf8f01cfea","name":"a.pdf","kind":"pdf","mediaType":"application/pdf","size":1,"text":{"status":"ok"},"textChars":1,"addedAt":"2026-03-01T09:30:00Z"}])")
      .write();

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pause_us(0, 30000);

  for (int kill_count = 0; kill_count < 20; ++kill_count) {
    ramifex::testing::PeerProcess saver("canvas_saver", {folder.string()});
    std::string line;
    ASSERT_TRUE(saver.read_line(line));
    ASSERT_EQ(line, "ready");
    // The pause only picks the moment of the kill; nothing waits on it.
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    saver.kill();
    auto opened = open_canvas_folder(folder);
    ASSERT_TRUE(opened.has_value()) << "after kill " << kill_count << ": "
                                    << model::core_error_display(opened.error());
    EXPECT_EQ(opened->threads.size(), 3u);
    EXPECT_EQ(opened->shelf.size(), 1u);
    EXPECT_EQ(opened->attachments.size(), 1u);
  }
}

}  // namespace
}  // namespace ramifex::store
