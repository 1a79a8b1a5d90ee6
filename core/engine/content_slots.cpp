/*
 * Hands out a fixed number of slots in order of arrival. Each caller queues a turn number and
 * waits until it is at the front and a slot is free; dropping the slot wakes the waiters again.
 */
#include "core/engine/content_slots.hpp"

#include <algorithm>
#include <utility>

#include "core/rt/wait.hpp"

namespace ramifex::engine {

ContentSlots::Slot::Slot(Slot&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}

ContentSlots::Slot::~Slot() {
  if (owner_ != nullptr) owner_->give_back();
}

// A count of 0 is raised to 1, since otherwise no caller could ever get a slot.
ContentSlots::ContentSlots(std::size_t count)
    : count_(std::max<std::size_t>(count, 1)), free_(count_) {}

std::size_t ContentSlots::peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

std::size_t ContentSlots::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

std::optional<ContentSlots::Slot> ContentSlots::acquire(const rt::CancelToken& stop) {
  rt::CancelRegistration wake;
  std::unique_lock lock(mutex_);
  const std::uint64_t turn = next_turn_++;
  waiting_.push_back(turn);
  rt::wait_until(lock, changed_, rt::kNoDeadline, &stop, wake,
                 [&] { return free_ > 0 && waiting_.front() == turn; });
  // Tests the state, not the token, so a caller whose turn has come gets its slot even if it was
  // cancelled meanwhile.
  if (free_ == 0 || waiting_.front() != turn) {
    std::erase(waiting_, turn);
    changed_.notify_all();  // the next in line may be first now
    return std::nullopt;
  }
  waiting_.pop_front();
  --free_;
  peak_ = std::max(peak_, count_ - free_);
  // With two slots free, the second in line may have woken while it was not yet at the front, so
  // it must be told again. Waking all is needed because each waiter accepts only its own turn.
  changed_.notify_all();
  return Slot(*this);
}

void ContentSlots::give_back() {
  {
    std::lock_guard lock(mutex_);
    ++free_;
  }
  changed_.notify_all();
}

}  // namespace ramifex::engine
