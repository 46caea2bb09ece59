#pragma once

namespace quarn::platform {

// Settings of the whole application process, made once at the top of main, before any
// thread or window exists. On POSIX: a write to a closed pipe fails instead of ending the
// process (the tool's lines are copied to standard error, which a desktop start may leave
// as a closed pipe; children get the default disposition back when they start). On
// Windows: standard output and error in binary mode, so relayed lines reach them
// unchanged (text mode turns LF into CR LF, and CR LF into CR CR LF).
void apply_process_settings();

}  // namespace quarn::platform
