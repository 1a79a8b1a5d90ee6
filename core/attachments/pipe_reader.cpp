/*
 * Reads a pipe to its end on a thread of its own, keeping at most cap bytes in PipeBytes. Each
 * round asks room for space, reads into it and commits the count; every way out of the loop closes
 * the pipe and sends what is kept.
 */
#include "core/attachments/pipe_reader.hpp"

#include <algorithm>

namespace ramifex::attachments {
namespace {

constexpr std::size_t kReadSize = 65536;
constexpr std::size_t kBlockSize = 4u << 20;

}  // namespace

// The lower bound of 1 keeps the block size above zero for a cap of 0.
PipeBytes::PipeBytes(std::size_t cap) : block_size_(std::clamp<std::size_t>(cap, 1, kBlockSize)) {}

std::span<char> PipeBytes::room(std::size_t want) {
  if (blocks_.empty() || blocks_.back().used == block_size_) {
    blocks_.push_back({std::make_unique_for_overwrite<char[]>(block_size_), 0});
  }
  Block& last = blocks_.back();
  return {last.data.get() + last.used, std::min(want, block_size_ - last.used)};
}

// Must follow room, with a count no larger than the span it gave.
void PipeBytes::commit(std::size_t count) {
  blocks_.back().used += count;
  size_ += count;
}

void PipeBytes::clear() {
  blocks_.clear();
  size_ = 0;
}

std::string PipeBytes::take() {
  std::string out;
  out.resize_and_overwrite(size_, [&](char* data, std::size_t) {
    std::size_t at = 0;
    for (Block& block : blocks_) {
      std::copy_n(block.data.get(), block.used, data + at);
      at += block.used;
      // Each block is freed once copied, so memory falls as the copy proceeds.
      block.data.reset();
    }
    return size_;
  });
  clear();
  return out;
}

void pipe_reader_thread(rt::UniqueFd pipe, std::size_t cap, OverCap over_cap, AbortFlag abort,
                        rt::OneshotSender<PipeBytesHandle> result) {
  auto kept = std::make_shared<PipeBytes>(cap);
  char discard[kReadSize];
  for (;;) {
    const std::size_t left = cap - kept->size();
    // Within the cap a read lands in place and never passes it; past it, any byte at all
    // tells that there is more than fits.
    std::span<char> into = left > 0 ? kept->room(std::min(kReadSize, left)) : std::span<char>();
    const bool past_cap = into.empty();
    if (past_cap) into = std::span<char>(discard, over_cap == OverCap::Fatal ? 1 : kReadSize);
    const auto got = pipe.read_some(into);
    if (!got) {
      ReadAbort none = ReadAbort::None;
      // Set only if no reason stands yet. The bytes read so far are still sent, so the flag alone
      // tells a failed read from a normal end.
      abort->compare_exchange_strong(none, ReadAbort::ReadFailed);
      break;
    }
    if (*got == 0) break;
    if (!past_cap) {
      kept->commit(*got);
      continue;
    }
    // Otherwise the surplus is read and dropped, so the writer doesn't block on a full pipe.
    if (over_cap == OverCap::Fatal) {
      abort->exchange(ReadAbort::TooLarge);
      kept->clear();
      break;
    }
  }
  pipe.reset();
  result.send(std::move(kept));
  abort.reset();
}

}  // namespace ramifex::attachments
