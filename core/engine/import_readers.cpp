/*
 * Runs file reads on a dedicated pool, all sharing one set of tools and content slots.
 */
#include "core/engine/import_readers.hpp"

#include <algorithm>
#include <thread>

namespace ramifex::engine {

ReaderBounds default_reader_bounds() {
  // The hardware count may be 0 when unknown, which gives 4 reads; 16 threads give 16.
  return ReaderBounds{std::max<std::size_t>(4, std::thread::hardware_concurrency()), 4};
}

ImportReaders::ImportReaders(ReaderBounds bounds, ReadTools tools)
    : contents_(bounds.contents), tools_(std::move(tools)), pool_("import-read", bounds.reads) {
  // Points into this object, so the slots must outlive every read.
  tools_.contents = &contents_;
}

ImportReaders& ImportReaders::shared() {
  static ImportReaders* const readers = new ImportReaders(default_reader_bounds(), real_read_tools());
  return *readers;
}

rt::Task<ReadResult> ImportReaders::submit(ReadInputs inputs) {
  return pool_.submit([this, inputs = std::move(inputs)] { return import_file_blocking(inputs, tools_); });
}

}  // namespace ramifex::engine
