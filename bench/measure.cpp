// Runs a command and writes what it cost as one JSON object to the file given first:
//   bench-measure RESULT.json COMMAND [ARGS...]
// {"startMs": .., "endMs": .. (wall clock, ms since the epoch), "status": exit code or
//  -signal, "maxRssKiB": .., "voluntarySwitches": .., "involuntarySwitches": ..}
// The resource figures are the kernel's for the command and the children it waited for.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

double now_epoch_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench-measure RESULT.json COMMAND [ARGS...]\n");
    return 2;
  }
  double start = now_epoch_ms();
  pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
  }
  double end = now_epoch_ms();
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 2;
  std::fprintf(out,
               "{\"startMs\": %.3f, \"endMs\": %.3f, \"status\": %d, \"maxRssKiB\": %ld, \"voluntarySwitches\": %ld, "
               "\"involuntarySwitches\": %ld}\n",
               start, end, code, usage.ru_maxrss, usage.ru_nvcsw, usage.ru_nivcsw);
  std::fclose(out);
  return code == 0 ? 0 : 1;
}
