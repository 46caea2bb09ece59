#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <thread>

#include "platform/thread_priority.h"

// Hashing an image folder must not slow the live path: its thread asks to run only on idle
// processor time, and a thread without privileges may do that.
TEST(ThreadPriority, ABackgroundThreadRunsOnIdleTimeOnly) {
  int policy = -1;
  std::thread([&] {
    quarn::platform::run_current_thread_in_background();
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
  }).join();
  EXPECT_EQ(policy, SCHED_IDLE);

  // The calling thread keeps its own priority.
  sched_param param{};
  int own = -1;
  pthread_getschedparam(pthread_self(), &own, &param);
  EXPECT_NE(own, SCHED_IDLE);
}
