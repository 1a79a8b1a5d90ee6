/*
 * Builds the page's view of a canvas by copying its records and adding what the engine keeps
 * beside it, such as busy threads and imports. The import map and the identity are locked one
 * after the other, each just long enough to copy from.
 */
#include "core/engine/snapshot.hpp"

#include <algorithm>

#include "core/attachments/attachment_folder.hpp"
#include "core/context/context_size.hpp"
#include "core/engine/busy.hpp"

namespace ramifex::engine {
namespace {

std::vector<model::ImportTicket> import_tickets(const Engine& engine) {
  std::vector<model::ImportTicket> tickets;
  {
    auto imports = engine.import_map->lock();
    tickets.reserve(imports->size());
    for (const auto& [key, entry] : *imports) {
      tickets.push_back(model::ImportTicket{entry.ticket, entry.name, entry.kind, entry.thread_id});
    }
  }
  // Sorts the copies by ticket once the lock is gone, so the order doesn't depend on the map.
  std::ranges::stable_sort(tickets, {}, &model::ImportTicket::ticket);
  return tickets;
}

}  // namespace

model::CanvasView canvas_snapshot(Engine& engine, const model::Canvas& canvas) {
  model::CanvasView view;
  // fetch_add returns the old value: a counter at 4 gives revision 5.
  view.revision = engine.revision_counter.fetch_add(1) + 1;
  view.busy = running_threads(engine);
  view.data = model::CanvasData{canvas.manifest, canvas.threads, canvas.shelf, canvas.attachments};
  view.context_chars = context::context_sizes(canvas);
  view.imports = import_tickets(engine);
  // Copied out so the attachment checks below run without the identity lock.
  std::filesystem::path folder;
  {
    auto identity = engine.identity->lock();
    view.name = identity->display_name;
    folder = identity->folder_path;
  }
  for (const model::AttachmentMeta& meta : canvas.attachments) {
    if (attachments::attachment_text_missing(folder, meta)) view.missing.push_back(meta.id);
  }
  return view;
}

}  // namespace ramifex::engine
