// The relay's anchor: a plain line reader. Reads standard input with 8 KiB reads, cuts it
// into lines at LF and copies each line to standard error with one write, as a relay
// that hands lines on one by one at least has to.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

void write_all(int fd, const char* p, std::size_t left) {
  while (left > 0) {
    ssize_t written = write(fd, p, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

int main() {
  char buffer[8192];
  std::string partial;
  for (;;) {
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const char* p = buffer;
    const char* end = buffer + got;
    while (p < end) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!lf) {
        partial.append(p, end);
        break;
      }
      if (partial.empty()) {
        write_all(STDERR_FILENO, p, static_cast<std::size_t>(lf + 1 - p));
      } else {
        partial.append(p, lf + 1);
        write_all(STDERR_FILENO, partial.data(), partial.size());
        partial.clear();
      }
      p = lf + 1;
    }
  }
  if (!partial.empty()) write_all(STDERR_FILENO, partial.data(), partial.size());
  return 0;
}
