#pragma once
// What the long-running benchmarks measure around a run: the processor time of the whole process,
// and a run length taken from the environment.
#include <time.h>

#include <cmath>
#include <cstdlib>

namespace brilvane {

// Seconds of processor time used by every thread of this process so far.
inline double process_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The positive number of seconds in the environment variable `name`, else `fallback`.
inline double seconds_from_env(const char* name, double fallback) {
  const char* text = std::getenv(name);
  const double seconds = text ? std::atof(text) : fallback;
  return std::isfinite(seconds) && seconds > 0.0 ? seconds : fallback;
}

}  // namespace brilvane
