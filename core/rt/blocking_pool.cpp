#include "core/rt/blocking_pool.hpp"

#include <system_error>

#include <fmt/format.h>

namespace ramifex::rt {

namespace {

constexpr std::size_t kSharedPoolThreads = 4;

}  // namespace

BlockingPool::BlockingPool(std::string name, std::size_t max_threads)
    : name_(std::move(name)), max_threads_(max_threads == 0 ? 1 : max_threads) {}

BlockingPool::~BlockingPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

BlockingPool& BlockingPool::shared() {
  static BlockingPool* const pool = new BlockingPool("blocking", kSharedPoolThreads);
  return *pool;
}

void BlockingPool::enqueue(Job job) {
  std::unique_lock lock(mutex_);
  jobs_.push_back(std::move(job));
  if (jobs_.size() > idle_ && threads_.size() < max_threads_) {
    try {
      threads_.emplace_back([this, n = threads_.size() + 1] {
        set_current_thread_name(fmt::format("{}-{}", name_, n));
        work();
      });
    } catch (const std::system_error& error) {
      // Without any thread nothing would ever run the job; with one, it waits its turn.
      if (threads_.empty()) {
        Job orphan = std::move(jobs_.back());
        jobs_.pop_back();
        lock.unlock();
        orphan.fail(thread_start_failure(error.what()));
        return;
      }
    }
  }
  queued_.notify_one();
}

void BlockingPool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    queued_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
    --idle_;
    if (jobs_.empty()) return;  // stopping, and nothing left to run
    {
      // What the job captured goes before the next wait.
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job.run();
    }
    lock.lock();
  }
}

}  // namespace ramifex::rt
