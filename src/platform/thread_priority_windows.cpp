#include "platform/thread_priority.h"

#include <windows.h>

namespace quarn::platform {

void run_current_thread_in_background() {
  // Background mode lowers the thread's processor and its disk priority alike.
  SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
}

}  // namespace quarn::platform
