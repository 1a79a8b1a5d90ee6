#pragma once
// What the benchmarks that state a ratio against an anchor of the same run share: CPU clocks
// (less disturbed than the wall clock by a loaded machine), the median of repeated rounds and the
// load average printed beside the figures.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace ramifex::bench {

inline double cpu_seconds(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
// Every thread of this process; child processes are not counted.
inline double process_cpu_seconds() { return cpu_seconds(CLOCK_PROCESS_CPUTIME_ID); }
inline double thread_cpu_seconds() { return cpu_seconds(CLOCK_THREAD_CPUTIME_ID); }

inline double load_average() {
  double load = 0;
  return ::getloadavg(&load, 1) == 1 ? load : -1;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace ramifex::bench
