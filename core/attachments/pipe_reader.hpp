#pragma once
// Draining one pipe of an extraction child on a thread of its own, within a byte cap, and
// handing the kept bytes over once.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/rt/oneshot.hpp"
#include "core/rt/unique_fd.hpp"

namespace ramifex::attachments {

// Shared by the wait and both readers of one child; changed only atomically.
enum class ReadAbort : std::uint8_t { None = 0, TooLarge = 1, ReadFailed = 2 };
using AbortFlag = std::shared_ptr<std::atomic<ReadAbort>>;

// Bytes kept in blocks, so a large output is never copied while it grows. They are joined
// once, by whoever takes them, and each block is freed as soon as it is copied: the peak
// stays near the output's own size.
class PipeBytes {
 public:
  explicit PipeBytes(std::size_t cap);

  std::size_t size() const { return size_; }
  // Room for the next read: at most `want` bytes at the end of the last block.
  std::span<char> room(std::size_t want);
  void commit(std::size_t count);
  void clear();
  // All the bytes as one string; this is left empty.
  std::string take();

 private:
  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t used = 0;
  };
  std::size_t block_size_;
  std::vector<Block> blocks_;
  std::size_t size_ = 0;
};

// Handed over once; shared so that waiting for them never copies them.
using PipeBytesHandle = std::shared_ptr<PipeBytes>;

// What happens to bytes past the cap.
enum class OverCap {
  Fatal,  // the text is too large: drop everything and stop reading
  Drop,   // keep reading to the end so the child never blocks, but keep nothing more
};

// Reads the pipe to its end (or a failure), closes it and sends the kept bytes. A read failure
// sets the flag to ReadFailed unless it is already set; a fatal cap sets TooLarge whatever was
// there.
void pipe_reader_thread(rt::UniqueFd pipe, std::size_t cap, OverCap over_cap, AbortFlag abort,
                        rt::OneshotSender<PipeBytesHandle> result);

}  // namespace ramifex::attachments
