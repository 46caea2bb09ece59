#pragma once

#include <algorithm>
#include <chrono>

// The C++ benches' clock: milliseconds since a start, and the best of several tries (the
// least disturbed by the shared machine).
namespace bench_timing {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <typename F>
double best_of(int times, F&& f) {
  double best = 1e300;
  for (int i = 0; i < times; ++i) {
    const auto start = Clock::now();
    f();
    best = std::min(best, ms_since(start));
  }
  return best;
}

}  // namespace bench_timing
