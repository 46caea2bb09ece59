#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quarn {

// Runs command bodies on worker threads. The pool grows when every thread is busy, so a
// body that waits for a child process (a burn, a driver installer) never delays another
// command. Timers wait without occupying a thread.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned initial_threads = 4);
  ~WorkerPool();  // waits for queued and running tasks
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task);
  void post_after(std::chrono::milliseconds delay, std::function<void()> task);

  // Blocks until no task is queued, running or waiting on a timer.
  void wait_idle();

  unsigned thread_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarn
