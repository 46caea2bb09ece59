#pragma once

namespace quarn::platform {

// Puts the calling thread below every ordinary thread of the machine: work that nobody waits
// for (hashing an image folder) then runs on idle processor time and leaves the tool's
// output and the windows' drawing as fast as they are without it.
void run_current_thread_in_background();

}  // namespace quarn::platform
