#include "bridge/worker_pool.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quarn {

struct WorkerPool::Impl {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
  mutable std::mutex mutex;
  std::condition_variable idle;
  std::vector<std::thread> threads;
  unsigned busy = 0;    // tasks queued or running
  unsigned timers = 0;  // timers not yet fired; each needs a free thread when it fires

  // Called with the mutex held. One thread for every task in flight and every pending
  // timer, so a long wait never holds up a newer command or a timer.
  void grow_if_needed() {
    while (threads.size() < busy + timers) threads.emplace_back([this] { io.run(); });
  }

  void notify_if_idle() {
    if (busy == 0 && timers == 0) idle.notify_all();
  }
};

WorkerPool::WorkerPool(unsigned initial_threads) : impl_(std::make_unique<Impl>()) {
  std::lock_guard lock(impl_->mutex);
  impl_->busy = std::max(1u, initial_threads);
  impl_->grow_if_needed();
  impl_->busy = 0;
}

WorkerPool::~WorkerPool() {
  wait_idle();
  impl_->guard.reset();
  impl_->io.stop();
  for (auto& thread : impl_->threads) thread.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(impl_->mutex);
    ++impl_->busy;
    impl_->grow_if_needed();
  }
  asio::post(impl_->io, [impl = impl_.get(), task = std::move(task)] {
    task();
    std::lock_guard lock(impl->mutex);
    --impl->busy;
    impl->notify_if_idle();
  });
}

void WorkerPool::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  {
    std::lock_guard lock(impl_->mutex);
    ++impl_->timers;
    impl_->grow_if_needed();
  }
  auto timer = std::make_shared<asio::steady_timer>(impl_->io, delay);
  timer->async_wait([this, timer, task = std::move(task)](const std::error_code&) mutable {
    {
      // The fired timer becomes a task: busy goes up as timers goes down.
      std::lock_guard lock(impl_->mutex);
      --impl_->timers;
      ++impl_->busy;
    }
    task();
    std::lock_guard lock(impl_->mutex);
    --impl_->busy;
    impl_->notify_if_idle();
  });
}

void WorkerPool::wait_idle() {
  std::unique_lock lock(impl_->mutex);
  impl_->idle.wait(lock, [this] { return impl_->busy == 0 && impl_->timers == 0; });
}

unsigned WorkerPool::thread_count() const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<unsigned>(impl_->threads.size());
}

}  // namespace quarn
