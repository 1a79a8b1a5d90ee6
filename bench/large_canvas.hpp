// Large canvases for the benchmarks: prose blocks of about 500 bytes, four to a message,
// saved in a temporary folder that is removed when the program ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

#include "core/model/canvas_view.hpp"
#include "core/model/ids.hpp"
#include "core/store/canvas_folder.hpp"
#include "core/store/manifest_file.hpp"
#include "core/store/thread_md.hpp"
#include "core/store/thread_windows.hpp"

namespace ramifex::bench {

namespace fs = std::filesystem;

// A paragraph of ordinary prose with a little markdown, about 500 bytes.
inline std::string paragraph(std::size_t n) {
  return "Paragraph " + std::to_string(n) +
         " weighs the **options** we listed: cost, risk and the time it takes to ship. "
         "Each of them \"matters\" in its own way, and the trade-offs are not obvious at "
         "first sight; the team should write them down before the meeting, compare notes "
         "and pick the one that keeps the most doors open. Remember the `edge cases`: "
         "empty inputs, very large inputs, and inputs that arrive out of order. A short "
         "summary at the end helps the reader — é, ü and 漢字 included.";
}

// Temporary folders of this run, removed when the program ends.
struct BenchFolders {
  std::vector<fs::path> roots;
  ~BenchFolders() {
    std::error_code error;
    for (const fs::path& root : roots) fs::remove_all(root, error);
  }
};

inline fs::path bench_folder(std::string_view name) {
  static BenchFolders folders;
  std::string pattern = (fs::temp_directory_path() / "ramifex-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  folders.roots.emplace_back(pattern);
  return fs::path(pattern) / name;
}

// `threads` threads sharing `messages` messages of four blocks each (about 2 KB a message),
// the first threads taking one more when they do not divide evenly; saved to disk.
inline model::Canvas make_canvas(int threads, int messages) {
  auto created = store::create_canvas_folder(bench_folder("Bench.ramifex"), "Bench");
  if (!created) std::abort();
  model::Canvas canvas = std::move(*created);
  std::size_t n = 0;
  for (int t = 0; t < threads; ++t) {
    const std::string id = store::add_thread(canvas, "Thread " + std::to_string(t),
                                             "anthropic:claude-sonnet", std::nullopt, {});
    model::Thread& thread = canvas.threads.at(id);
    const int own = messages / threads + (t < messages % threads ? 1 : 0);
    for (int m = 0; m < own; ++m) {
      model::Message message;
      message.id = model::new_id(model::MESSAGE_PREFIX);
      message.role = m % 2 == 0 ? model::MessageRole::User : model::MessageRole::Assistant;
      message.created = text::Instant{1772357400 + m, 250'000'000};
      for (int b = 0; b < 4; ++b) {
        message.blocks.push_back(model::Block{model::new_id(model::BLOCK_PREFIX), paragraph(n++), 0});
      }
      thread.messages.push_back(std::move(message));
    }
    const model::Block& first = thread.messages.front().blocks.front();
    thread.notes.comments.push_back(model::Comment{model::new_id(model::COMMENT_PREFIX), first.id,
                                                   "Check this", text::Instant{1772357400, 0},
                                                   std::nullopt});
    thread.notes.marks.push_back(model::Mark{first.id, model::MarkState::Confirm, std::nullopt});
    if (!store::save_thread(canvas, id)) std::abort();
  }
  if (!store::save_manifest(canvas)) std::abort();
  return canvas;
}

// The canvas as the page receives it.
inline model::CanvasView view_of(const model::Canvas& canvas) {
  model::CanvasView view;
  view.name = "Bench";
  view.data = {canvas.manifest, canvas.threads, canvas.shelf, canvas.attachments};
  view.revision = 1;
  for (const auto& [id, thread] : canvas.threads) view.context_chars[id] = 1000;
  return view;
}

}  // namespace ramifex::bench
