// The clock and the median of the whole-run benchmarks.
#ifndef DURVEK_BENCH_RUN_TIMING_H
#define DURVEK_BENCH_RUN_TIMING_H

#include <algorithm>
#include <ctime>
#include <vector>

// Seconds on the monotonic clock.
inline double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

#endif
