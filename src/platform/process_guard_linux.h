#pragma once

#include <sys/types.h>

namespace quarn::platform {

// What a guarded start needs, all prepared before the fork: between fork and exec only
// async-signal-safe calls are made.
struct GuardedStart {
  const char* program;
  char* const* argv;  // argv[0] first, null-terminated
  int input;          // the child's ends of its standard-stream pipes, each above 2
  int output;
  int errors;
  int lifeline;  // read end of a pipe whose write end only the application holds
};

// Forks a guard process named "quarn-guard" that leads a process group of its own and
// starts `program` in that group (argv and environment unchanged, standard streams on
// the given pipes, signal handling at its defaults). The guard mirrors the program: it
// exits with the program's exit code, or ends by SIGKILL when the program was ended by a
// signal, so waiting for the guard tells how the program ended. When the lifeline's write
// end closes first (the application has died, or ends its children at exit) the guard
// kills its whole group: the program, whatever it started, and the guard itself.
//
// Returns once the program runs: the guard's pid, or -1 with `error_number` set to why
// the program could not be started (the guard is then reaped).
pid_t start_guarded(const GuardedStart& start, int& error_number);

}  // namespace quarn::platform
