#pragma once
// Where the reads of dropped files run: one pool of its own, fed in drop order, so that a drop
// of thousands of files never costs a thread, a whole file in memory or an extraction child
// per file. At most `reads` files are read (and extracted) at once in the whole process, and
// of those at most `contents` hold a file's whole content.
#include <cstddef>

#include "core/engine/content_slots.hpp"
#include "core/engine/import_read.hpp"
#include "core/rt/blocking_pool.hpp"
#include "core/rt/task.hpp"

namespace ramifex::engine {

struct ReaderBounds {
  std::size_t reads = 4;
  std::size_t contents = 4;
};

// max(4, hardware threads) reads, 4 contents.
ReaderBounds default_reader_bounds();

class ImportReaders {
 public:
  // `tools.contents` is replaced by the readers' own slots.
  ImportReaders(ReaderBounds bounds, ReadTools tools);
  ImportReaders(const ImportReaders&) = delete;
  ImportReaders& operator=(const ImportReaders&) = delete;

  // The process's readers, with the extraction child; never destroyed.
  static ImportReaders& shared();

  // Queues the read behind every read queued before it.
  rt::Task<ReadResult> submit(ReadInputs inputs);

  const ContentSlots& contents() const { return contents_; }

 private:
  ContentSlots contents_;
  ReadTools tools_;
  rt::BlockingPool pool_;  // last: its threads are joined before the rest goes
};

}  // namespace ramifex::engine
