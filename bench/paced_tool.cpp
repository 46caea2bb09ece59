// The benchmark's flashing tool: prints a given number of lines at a given rate, each of
// a fixed width, and exits 0. Staged as `quarn` beside the application for the benchmark.
//
//   bench-tool [--rate LINES_PER_S] [--lines N | --duration S] [--boards N] [--width BYTES]
//
// --rate 0 (the default) prints as fast as the reader takes the lines. Every tenth line
// is a progress line of one of the boards; the others are level-tagged lines with their
// sequence number. The first line carries the wall-clock time of the start and the last
// one the time it was written ("t=" milliseconds since the epoch), so a reader can tell
// how long the lines took to reach it:
//   [INFO] bench-start seq=0 t=1712345678901.234 xxxx...
//   [INFO] bench-end seq=999999 t=1712345679123.456 xxxx...
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Options {
  double rate = 0;
  long long lines = 1000;
  double duration = 0;
  int boards = 8;
  int width = 66;
};

double now_epoch_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double now_monotonic_s() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

[[noreturn]] void usage(const char* message) {
  std::fprintf(stderr, "bench-tool: %s\n", message);
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (i + 1 >= argc) usage("every flag takes a value");
    const char* value = argv[++i];
    if (flag == "--rate") o.rate = std::atof(value);
    else if (flag == "--lines") o.lines = std::atoll(value);
    else if (flag == "--duration") o.duration = std::atof(value);
    else if (flag == "--boards") o.boards = std::atoi(value);
    else if (flag == "--width") o.width = std::atoi(value);
    else usage("unknown flag");
  }
  if (o.duration > 0) {
    if (o.rate <= 0) usage("--duration needs a --rate");
    o.lines = static_cast<long long>(o.rate * o.duration);
  }
  if (o.lines < 2 || o.boards < 1 || o.width < 48) usage("out of range");
  return o;
}

// Appends line `seq` of `total`, exactly `width` bytes with its LF.
void append_line(std::string& out, long long seq, long long total, const Options& o) {
  char text[160];
  int n;
  if (seq == 0) {
    n = std::snprintf(text, sizeof text, "[INFO] bench-start seq=0 t=%.3f ", now_epoch_ms());
  } else if (seq == total - 1) {
    n = std::snprintf(text, sizeof text, "[INFO] bench-end seq=%lld t=%.3f ", seq, now_epoch_ms());
  } else if (seq % 10 == 0) {
    int board = static_cast<int>((seq / 10) % o.boards) + 1;
    n = std::snprintf(text, sizeof text, "Board %d burn progress %.1f%% seq=%lld ", board,
                      100.0 * static_cast<double>(seq) / static_cast<double>(total), seq);
  } else if (seq % 10 == 5) {
    n = std::snprintf(text, sizeof text, "[WARNING] seq=%lld retrying the board ", seq);
  } else {
    n = std::snprintf(text, sizeof text, "[INFO] seq=%lld writing the image ", seq);
  }
  std::size_t body = static_cast<std::size_t>(o.width - 1);
  out.append(text, std::min<std::size_t>(static_cast<std::size_t>(n), body));
  if (static_cast<std::size_t>(n) < body) out.append(body - static_cast<std::size_t>(n), 'x');
  out.push_back('\n');
}

void write_all(const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t written = write(STDOUT_FILENO, p, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      std::exit(3);
    }
    p += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  std::string out;
  out.reserve(70000);
  const double start = now_monotonic_s();
  long long seq = 0;
  while (seq < o.lines) {
    long long due = o.lines;
    if (o.rate > 0) {
      due = std::min(o.lines, static_cast<long long>((now_monotonic_s() - start) * o.rate) + 1);
      if (due <= seq) {
        // Sleep until the next line is due, at most a millisecond at a time.
        double next = start + static_cast<double>(seq) / o.rate;
        double wait = std::min(0.001, next - now_monotonic_s());
        if (wait > 0) {
          timespec ts{0, static_cast<long>(wait * 1e9)};
          nanosleep(&ts, nullptr);
        }
        continue;
      }
    }
    // Whole lines, in writes of at most 64 KiB.
    while (seq < due && out.size() + static_cast<std::size_t>(o.width) <= 65536) append_line(out, seq++, o.lines, o);
    write_all(out);
    out.clear();
  }
  return 0;
}
