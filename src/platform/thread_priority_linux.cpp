#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>

namespace quarn::platform {

void run_current_thread_in_background() {
  // SCHED_IDLE needs no privilege; a thread that cannot take it simply keeps its priority.
  sched_param none{};
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
}

}  // namespace quarn::platform
