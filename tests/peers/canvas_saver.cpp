// Opens a canvas and saves its threads, manifest, shelf and attachments index over and
// over, each round with a small change, until it is killed.
// Usage: canvas_saver FOLDER. Prints "ready" once the first round has landed.
#include <cstdio>
#include <string>

#include "core/store/attachments_index.hpp"
#include "core/store/canvas_folder.hpp"
#include "core/store/manifest_file.hpp"
#include "core/store/shelf_file.hpp"
#include "core/store/thread_md.hpp"

int main(int argc, char** argv) {
  using namespace ramifex;
  if (argc != 2) return 3;
  auto canvas = store::open_canvas_folder(argv[1]);
  if (!canvas) return 2;
  for (std::uint64_t round = 0;; ++round) {
    const std::string mark = std::to_string(round);
    for (auto& [id, thread] : canvas->threads) {
      thread.description = mark;
      if (!store::save_thread(*canvas, id)) return 2;
    }
    for (auto& [id, ui] : canvas->manifest.ui) ui.collapsed = round % 2 == 1;
    for (model::ShelfItem& item : canvas->shelf) item.md = mark;
    for (model::AttachmentMeta& meta : canvas->attachments) meta.text_chars = round;
    if (!store::save_manifest(*canvas) || !store::save_shelf(*canvas) ||
        !store::save_attachments_index(*canvas)) {
      return 2;
    }
    if (round == 0) {
      std::puts("ready");
      std::fflush(stdout);
    }
  }
}
