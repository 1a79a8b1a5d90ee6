/*
 * Carries accepted files from a drop into the attachments index, onto the shelf and, where
 * planned, into a thread. `prepare_drop` registers the entries and builds the jobs under the
 * caller's canvas lock; `start_drop` then queues the reads and hands each job with its read to
 * `file_attachment_task` on one thread. That task waits for the read without a lock and does the
 * rest under the canvas mutex. A move-only guard owns each import map entry, so the entry also
 * leaves when filing fails or throws.
 */
#include "core/engine/file_import.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "core/engine/attachment_removal.hpp"
#include "core/engine/identity.hpp"
#include "core/model/ids.hpp"
#include "core/store/attachments_index.hpp"
#include "core/store/manifest_file.hpp"
#include "core/store/shelf_file.hpp"
#include "core/text/instant.hpp"

namespace ramifex::engine {

namespace {

using attachments::AttachmentKind;

// The record in the index (in its place when the content is there already) and on the shelf
// (once per attachment), both saved.
std::expected<void, model::CoreError> file_record(model::Canvas& canvas, const model::AttachmentMeta& meta) {
  // Comes first, so a failure here returns before the index or the shelf gets the new record.
  if (auto raised = store::raise_to_format_2(canvas); !raised) return raised;
  auto known = std::ranges::find(canvas.attachments, meta.id, &model::AttachmentMeta::id);
  if (known != canvas.attachments.end()) {
    *known = meta;
  } else {
    canvas.attachments.push_back(meta);
  }
  // Filing the same id twice leaves one index record and one shelf item. If the shelf item was
  // removed in between, the record is replaced and a new item is added.
  const bool shelved = std::ranges::any_of(canvas.shelf, [&](const model::ShelfItem& item) {
    return item.kind == model::ShelfKind::File && item.file == meta.id;
  });
  if (!shelved) {
    canvas.shelf.push_back(model::ShelfItem{model::new_id(model::SHELF_ITEM_PREFIX), model::ShelfKind::File,
                                            std::nullopt, meta.id, "", text::Instant::now()});
  }
  // The index is saved before the shelf: if that fails, the shelf file is not written with an item
  // whose record the index file lacks.
  if (auto saved = store::save_attachments_index(canvas); !saved) return saved;
  return store::save_shelf(canvas);
}

// The plan carried out; the thread it created, if any.
std::expected<std::optional<std::string>, model::CoreError> carry_out(model::Canvas& canvas, const FilingJob& job,
                                                                      const ImportedFile& imported) {
  const model::Attached item{model::Attached::File{imported.meta.id, imported.meta.name}};
  if (const auto* stage = std::get_if<FilingPlan::Stage>(&job.plan.value)) {
    // A thread closed meanwhile leaves the file on the shelf only.
    if (!canvas.threads.contains(stage->thread_id)) return std::nullopt;
    if (auto staged = stage_attachment(canvas, stage->thread_id, item); !staged) {
      return std::unexpected(staged.error());
    }
    return std::nullopt;
  }
  const auto* seed = std::get_if<FilingPlan::Seed>(&job.plan.value);
  // Neither Stage nor Seed leaves ShelfOnly, which `file_record` has already fulfilled.
  if (seed == nullptr) return std::nullopt;
  const std::string name = name_without_extension(job.name);
  // With text, the thread is started from it, and the flag tells whether the file itself is of
  // kind Text or the text was taken from another kind. Without text, a thread is created below and
  // the file staged in it.
  if (imported.text) {
    auto created = create_seeded_thread(canvas, job.model, name, item, *imported.text,
                                        imported.meta.kind == AttachmentKind::Text, seed->frame);
    if (!created) return std::unexpected(created.error());
    return std::optional<std::string>(*created);
  }
  auto created = create_drop_thread(canvas, job.model, name, seed->frame);
  if (!created) return std::unexpected(created.error());
  if (auto staged = stage_attachment(canvas, *created, item); !staged) return std::unexpected(staged.error());
  return std::optional<std::string>(*created);
}

}  // namespace

std::string read_broke_down_message(std::string_view name) {
  return fmt::format("Couldn't file \u201c{}\u201d.", name);
}

std::string filing_failed_message(std::string_view name, const model::CoreError& error) {
  return fmt::format("Couldn't file \u201c{}\u201d: {}.", name, model::core_error_clause(error));
}

std::string filed_after_close_line(std::string_view name) {
  return fmt::format("\u201c{}\u201d finished reading after its canvas closed; it was not filed.", name);
}

// The kind is tested before the target, so an image dropped on a thread still goes on the shelf
// only. Three documents dropped with WorkFromText get three Seed plans, hence a thread each; in
// the other mode all three are staged in the one `drop_thread`, or only shelved when there is
// none.
FilingPlan filing_plan(const DropTarget& target, AttachmentKind kind, const std::optional<std::string>& drop_thread) {
  if (kind == AttachmentKind::Image) return FilingPlan{FilingPlan::ShelfOnly{}};
  if (const auto* thread = std::get_if<DropTarget::Thread>(&target.value)) {
    return FilingPlan{FilingPlan::Stage{thread->thread_id}};
  }
  if (const auto* fresh = std::get_if<DropTarget::NewThread>(&target.value)) {
    if (fresh->mode == DropMode::WorkFromText) return FilingPlan{FilingPlan::Seed{fresh->frame}};
    if (drop_thread) return FilingPlan{FilingPlan::Stage{*drop_thread}};
  }
  return FilingPlan{FilingPlan::ShelfOnly{}};
}

ImportGuard::ImportGuard(std::string ticket, SharedImportMap import_map)
    : ticket_(std::move(ticket)), import_map_(std::move(import_map)) {}

ImportGuard::~ImportGuard() { release(); }

void ImportGuard::release() {
  if (!import_map_) return;
  // Emptying the pointer first makes a second release do nothing. A moved-from guard has an empty
  // pointer too, so its destructor leaves the entry to the new owner.
  const SharedImportMap map = std::exchange(import_map_, nullptr);
  map->lock()->erase(ticket_);
}

void drop_import_guard(ImportGuard guard) { guard.release(); }

void end_import(ImportGuard guard, const model::Canvas& canvas) {
  if (!guard.import_map_) return;
  // Takes the map out of the guard, so that the guard's destructor does not erase the entry again
  // after `end_import_entry` has dealt with it.
  const SharedImportMap map = std::exchange(guard.import_map_, nullptr);
  end_import_entry(*map, guard.ticket_, canvas);
}

std::vector<FilingJob> prepare_drop(Engine& engine, const model::Canvas& canvas, std::vector<AcceptedImport> files,
                                    std::string model, std::shared_ptr<EventSink> sink) {
  // One immutable copy shared by the whole drop, which the reads can consult without the canvas
  // mutex.
  auto index = std::make_shared<const std::vector<model::AttachmentMeta>>(canvas.attachments);
  std::vector<FilingJob> jobs;
  jobs.reserve(files.size());
  // Held over the whole loop, so other threads see either none or all of the drop's entries. The
  // import map ranks above the canvas, so taking it under the caller's canvas lock keeps the lock
  // order.
  auto imports = engine.import_map->lock();
  for (AcceptedImport& file : files) {
    std::string ticket = next_import_ticket(engine);
    const auto* stage = std::get_if<FilingPlan::Stage>(&file.plan.value);
    // The entry copies the ticket, the name and the thread id before the job below moves them
    // away; `stage` points into `file.plan` and is of no use after that move.
    imports->emplace(ticket, ImportEntry{ticket, file.name,
                                         stage != nullptr ? std::optional(stage->thread_id) : std::nullopt, file.kind});
    jobs.push_back(FilingJob{ImportGuard(std::move(ticket), engine.import_map), canvas.path, std::move(file.path),
                             std::move(file.name), model, std::move(file.plan), index, engine.canvas,
                             engine.busy_map, engine.import_map, engine.identity, engine.closing, engine.closed,
                             sink});
  }
  return jobs;
}

void file_attachment_task(FilingJob job, rt::Task<ReadResult> read) {
  // The join happens before the canvas is locked, so a slow read does not block other work on the
  // canvas. A read that broke down becomes an ordinary error text and takes the same path as a
  // read that failed.
  ReadResult outcome = [&]() -> ReadResult {
    auto joined = read.join();
    if (!joined) return std::unexpected(read_broke_down_message(job.name));
    return std::move(*joined);
  }();
  auto canvas = job.canvas->lock();
  if (job.closed.cancelled()) {
    // The canvas may be open again by now: this old copy must not write over it, nor delete a
    // folder that waited for this import.
    std::fprintf(stderr, "%s\n", filed_after_close_line(job.name).c_str());
    drop_import_guard(std::move(job.guard));
    return;
  }
  std::optional<std::string> notice;
  std::optional<std::string> created;
  // Each step runs only if the one before it succeeded, and the first failure supplies the notice.
  // When only the plan fails, the file stays in the index and on the shelf.
  if (!outcome) {
    notice = std::move(outcome.error());
  } else if (auto filed = file_record(*canvas, outcome->meta); !filed) {
    notice = filing_failed_message(job.name, filed.error());
  } else if (auto done = carry_out(*canvas, job, *outcome); !done) {
    notice = filing_failed_message(job.name, done.error());
  } else {
    created = std::move(*done);
  }

  // The entry must leave before `apply_pending_rename` looks at the import map, or this import
  // would itself keep the rename waiting.
  end_import(std::move(job.guard), *canvas);
  EventSink& sink = *job.sink;
  if (notice) sink.notice(*notice);
  // Sent after failures as well, since the import's entry is gone either way. It precedes the
  // focus call, so the page has heard of a new thread before it is asked to show it.
  sink.canvas_changed(*canvas);
  if (created) sink.focus_thread(*created);
  if (job.closing.cancelled()) return;
  if (auto renamed = apply_pending_rename(*canvas, *job.busy_map, *job.import_map, *job.identity)) {
    sink.rename_settled(*renamed);
    // The page showed the new name while the rename waited; it must see the old one return.
    if (std::holds_alternative<RenameOutcome::Failed>(renamed->value)) sink.canvas_changed(*canvas);
  }
}

rt::Task<void> start_drop(std::vector<FilingJob> jobs, ImportReaders& readers) {
  std::vector<rt::Task<ReadResult>> reads;
  reads.reserve(jobs.size());
  for (const FilingJob& job : jobs) {
    // The callback captures its own copies of the map pointer and the ticket, because the jobs are
    // moved to the filing thread below while reads may still be running.
    reads.push_back(readers.submit(ReadInputs{job.canvas_folder, job.path, job.closed, job.index,
                                              std::holds_alternative<FilingPlan::Seed>(job.plan.value),
                                              [imports = job.import_map, ticket = job.guard.ticket()](
                                                  const std::string& id) { claim_import_content(*imports, ticket, id); }}));
  }
  return rt::spawn("import-filing", [jobs = std::move(jobs), reads = std::move(reads)]() mutable {
    // `reads[i]` belongs to `jobs[i]`. Joining in index order means that a slow first file holds
    // back the second even when the second has been read.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      try {
        file_attachment_task(std::move(jobs[i]), std::move(reads[i]));
      } catch (const std::exception& error) {
        // Its entry is gone with the job; the files after it are still filed.
        std::fprintf(stderr, "%s\n", rt::task_crash_line("import-filing", error.what()).c_str());
      } catch (...) {
        std::fprintf(stderr, "%s\n", rt::task_crash_line("import-filing", "unknown exception").c_str());
      }
    }
  });
}

}  // namespace ramifex::engine
