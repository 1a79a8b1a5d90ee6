#pragma once
// A bound on how many imports hold a whole file in memory at once: each read waits its turn,
// first come first served, for one of a fixed number of slots.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "core/rt/cancel_token.hpp"

namespace ramifex::engine {

class ContentSlots {
 public:
  // A slot held; given back when dropped.
  class Slot {
   public:
    Slot(Slot&& other) noexcept;
    Slot& operator=(Slot&&) = delete;
    Slot(const Slot&) = delete;
    ~Slot();

   private:
    friend class ContentSlots;
    explicit Slot(ContentSlots& owner) : owner_(&owner) {}
    ContentSlots* owner_;
  };

  explicit ContentSlots(std::size_t count);
  ContentSlots(const ContentSlots&) = delete;
  ContentSlots& operator=(const ContentSlots&) = delete;

  // Waits behind every earlier caller until a slot is free; none when `stop` is cancelled
  // first.
  std::optional<Slot> acquire(const rt::CancelToken& stop);

  // The most slots held at once so far, to see the bound hold.
  std::size_t peak() const;
  // The callers waiting now, to see one in line before the next comes.
  std::size_t waiting() const;

 private:
  void give_back();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  const std::size_t count_;
  std::size_t free_;
  std::size_t peak_ = 0;
  std::uint64_t next_turn_ = 0;
  std::deque<std::uint64_t> waiting_;
};

}  // namespace ramifex::engine
