#pragma once
// Filing dropped files: every accepted file gets an entry in the engine's import map and a
// job; a drop's reads run on the import readers and its filings follow one another in drop
// order on one thread of the drop's own, each filing the record into the attachments index and
// the shelf and then carrying out its plan (stage, seed a thread, or shelf only).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/attachments/kinds.hpp"
#include "core/engine/drop_target.hpp"
#include "core/engine/engine.hpp"
#include "core/engine/event_sink.hpp"
#include "core/engine/import_read.hpp"
#include "core/engine/import_readers.hpp"
#include "core/rt/task.hpp"

namespace ramifex::engine {

// "Couldn't file “{}”." for a read that broke down.
std::string read_broke_down_message(std::string_view name);
// "Couldn't file “{}”: {}." with the error as a clause.
std::string filing_failed_message(std::string_view name, const model::CoreError& error);
// The line on standard error for a file read after its canvas closed.
std::string filed_after_close_line(std::string_view name);

// What filing does with one file once it is in the index and on the shelf.
struct FilingPlan {
  struct ShelfOnly {
    bool operator==(const ShelfOnly&) const = default;
  };
  struct Stage {
    std::string thread_id;
    bool operator==(const Stage&) const = default;
  };
  // A new thread of its own, started from the file's text when it has one.
  struct Seed {
    std::optional<store::Frame> frame;
    bool operator==(const Seed&) const = default;
  };

  std::variant<ShelfOnly, Stage, Seed> value;
  bool operator==(const FilingPlan&) const = default;
};

// The plan of a file of that kind dropped on that target; `drop_thread` is the thread a
// `context` drop created for its documents. Images only go on the shelf.
FilingPlan filing_plan(const DropTarget& target, attachments::AttachmentKind kind,
                       const std::optional<std::string>& drop_thread);

// Keeps one import's entry in the engine's import map; the entry leaves when the guard is
// released or dropped, whichever comes first.
class ImportGuard {
 public:
  ImportGuard(std::string ticket, SharedImportMap import_map);
  ImportGuard(ImportGuard&& other) noexcept = default;
  ImportGuard& operator=(ImportGuard&&) = delete;
  ImportGuard(const ImportGuard&) = delete;
  ~ImportGuard();

  const std::string& ticket() const { return ticket_; }

 private:
  friend void drop_import_guard(ImportGuard guard);
  friend void end_import(ImportGuard guard, const model::Canvas& canvas);
  void release();

  std::string ticket_;
  SharedImportMap import_map_;  // empty once released
};

// Removes the guard's entry from the import map.
void drop_import_guard(ImportGuard guard);
// The same for an import that ends under the canvas mutex of its own canvas (`canvas`, locked),
// which also deletes a removed shelf item's folder that waited for this import.
void end_import(ImportGuard guard, const model::Canvas& canvas);

// Everything the filing of one file needs, fixed when its drop is accepted.
struct FilingJob {
  ImportGuard guard;
  std::filesystem::path canvas_folder;
  std::filesystem::path path;  // as the user gave it
  std::string name;            // the file's name
  std::string model;           // for a thread the filing creates
  FilingPlan plan;
  IndexSnapshot index;
  SharedCanvas canvas;
  SharedBusyMap busy_map;
  SharedImportMap import_map;
  SharedIdentity identity;
  rt::CancelToken closing;
  rt::CancelToken closed;
  std::shared_ptr<EventSink> sink;
};

// One accepted file of a drop.
struct AcceptedImport {
  std::filesystem::path path;
  std::string name;
  attachments::AttachmentKind kind = attachments::AttachmentKind::Text;
  FilingPlan plan;
};

// Registers the files in the engine's import map, in order, and makes their jobs, all sharing
// one snapshot of the attachments index. The caller holds the canvas mutex (`canvas` is the
// locked canvas), tells the page that the canvas changed, then starts the drop.
std::vector<FilingJob> prepare_drop(Engine& engine, const model::Canvas& canvas,
                                    std::vector<AcceptedImport> files, std::string model,
                                    std::shared_ptr<EventSink> sink);

// Waits for the file's read, then files it and reports through the sink; the job's entry
// leaves the import map whatever happens. Runs on the drop's filing thread, after the filing
// of the file dropped before it.
void file_attachment_task(FilingJob job, rt::Task<ReadResult> read);

// Queues the reads of the drop's files on `readers` in order and starts the drop's filing
// thread, which files them in the same order. The handle may be dropped.
rt::Task<void> start_drop(std::vector<FilingJob> jobs, ImportReaders& readers = ImportReaders::shared());

}  // namespace ramifex::engine
