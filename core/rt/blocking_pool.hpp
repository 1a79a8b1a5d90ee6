#pragma once
// A small pool of threads for blocking work (key store calls, status checks of programs, file
// reads), so such work neither holds up a task nor costs a thread each.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/rt/task.hpp"

namespace ramifex::rt {

class BlockingPool {
 public:
  // At most `max_threads` (at least one) threads named "{name}-{n}", started as work arrives
  // and kept for the pool's life.
  BlockingPool(std::string name, std::size_t max_threads);
  // Runs what is queued, then joins the threads.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // The process-wide pool; never destroyed, so no exit waits for a blocked job.
  static BlockingPool& shared();

  // Queues `body`; the task handle joins it like a spawned task. A body that throws is a crash.
  template <class F>
  auto submit(F body) -> Task<std::invoke_result_t<F&>> {
    using T = std::invoke_result_t<F&>;
    auto state = std::make_shared<detail::TaskState<T>>(name_);
    enqueue(Job{[state, body = std::move(body)]() mutable { detail::run_task_body(*state, body); },
                [state](std::string reason) { detail::finish_task(*state, std::move(reason)); }});
    return Task<T>(std::move(state), std::thread());
  }

 private:
  struct Job {
    std::move_only_function<void()> run;
    std::move_only_function<void(std::string)> fail;  // when no thread can run it
  };

  void enqueue(Job job);
  void work();

  const std::string name_;
  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Job> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace ramifex::rt
