#include "platform/process_guard_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

extern char** environ;

namespace quarn::platform {
namespace {

// Everything below runs in a child of a threaded process before (or instead of) exec:
// plain system calls only, no allocation, no locks.

void close_range_or_each(unsigned first, unsigned last) {
  if (first > last) return;
  if (::syscall(SYS_close_range, first, last, 0) == 0) return;
  rlimit limit{};
  unsigned end = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? limit.rlim_cur : 65536;
  if (last < end) end = last + 1;
  for (unsigned fd = first; fd < end; ++fd) ::close(static_cast<int>(fd));
}

// Closes every descriptor above 2 except `keep`.
void close_all_but(int keep) {
  if (keep > 3) close_range_or_each(3, static_cast<unsigned>(keep) - 1);
  close_range_or_each(static_cast<unsigned>(keep) + 1, ~0U);
}

void report(int status_fd, int error_number) {
  while (::write(status_fd, &error_number, sizeof error_number) < 0 && errno == EINTR) {
  }
}

[[noreturn]] void run_program(const GuardedStart& start, int status_fd, pid_t guard) {
  // Ended with the guard if the guard itself is ever killed.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != guard) ::_exit(127);
  // Default handling and an empty mask, whatever the application set for itself (an
  // ignored SIGPIPE would otherwise be inherited).
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int number = 1; number < NSIG; ++number) ::sigaction(number, &defaults, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  if (::dup2(start.input, 0) < 0 || ::dup2(start.output, 1) < 0 || ::dup2(start.errors, 2) < 0) {
    report(status_fd, errno);
    ::_exit(127);
  }
  close_all_but(status_fd);  // close-on-exec: it closes when exec succeeds
  ::execve(start.program, start.argv, environ);
  report(status_fd, errno);
  ::_exit(127);
}

// The guard's standard streams go nowhere: it must hold none of the application's pipes
// (a test or a terminal waiting for their end) nor the program's.
void detach_streams(int lifeline) {
  int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
  }
  close_all_but(lifeline);
}

[[noreturn]] void end_like(int status) {
  if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
  ::kill(::getpid(), SIGKILL);
  ::_exit(127);
}

[[noreturn]] void run_guard(const GuardedStart& start, int status_fd) {
  ::prctl(PR_SET_NAME, "quarn-guard");
  // Only the lifeline ends the guard early: signals that a terminal or a session sends
  // to the application's group must not take the guard away before the program.
  ::setpgid(0, 0);  // the program, forked below, is in this group too
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) {
    ::sigaction(number, &ignore, nullptr);
  }

  const pid_t guard = ::getpid();
  const pid_t program = ::fork();
  if (program == 0) run_program(start, status_fd, guard);
  if (program < 0) {
    report(status_fd, errno);
    ::_exit(127);
  }
  ::close(status_fd);
  detach_streams(start.lifeline);

  // A pidfd says when the program has ended; without one (an old kernel) poll now and then.
  const int program_fd = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
  for (;;) {
    pollfd watched[2] = {{start.lifeline, POLLIN, 0}, {program_fd, POLLIN, 0}};
    int ready = ::poll(watched, program_fd >= 0 ? 2 : 1, program_fd >= 0 ? -1 : 100);
    if (ready > 0 && watched[0].revents != 0) {
      // Nothing is ever written to the lifeline: it is readable only once it has closed.
      ::kill(0, SIGKILL);
    }
    int status = 0;
    pid_t ended = ::waitpid(program, &status, WNOHANG);
    if (ended == program) end_like(status);
    if (ended < 0 && errno != EINTR) ::_exit(127);
  }
}

}  // namespace

pid_t start_guarded(const GuardedStart& start, int& error_number) {
  // The status pipe must not sit on 0, 1 or 2, which the program's streams replace.
  int status[2];
  if (::pipe2(status, O_CLOEXEC) != 0) {
    error_number = errno;
    return -1;
  }
  for (int& fd : status) {
    if (fd >= 3) continue;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    error_number = errno;
    ::close(fd);
    fd = moved;
  }
  if (status[0] < 0 || status[1] < 0) {
    for (int fd : status) {
      if (fd >= 0) ::close(fd);
    }
    return -1;
  }
  const pid_t guard = ::fork();
  if (guard == 0) {
    ::close(status[0]);
    run_guard(start, status[1]);
  }
  ::close(status[1]);
  if (guard < 0) {
    error_number = errno;
    ::close(status[0]);
    return -1;
  }
  // An error number when the program could not be started, nothing once it runs (the
  // last copy of the write end closed with its exec).
  int reported = 0;
  ssize_t got;
  do {
    got = ::read(status[0], &reported, sizeof reported);
  } while (got < 0 && errno == EINTR);
  ::close(status[0]);
  if (got <= 0) return guard;

  error_number = reported;
  while (::waitpid(guard, nullptr, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

}  // namespace quarn::platform
