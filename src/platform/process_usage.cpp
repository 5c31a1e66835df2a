/*
 * Queries the kernel afresh on each call and maps failure to zeros.
 */
#include "platform/process_usage.h"

#include <sys/resource.h>
#include <unistd.h>

namespace brilvane {

ProcessCpuTimes process_cpu_times() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return {};
  // Joins whole seconds and microseconds: 2 s and 500000 us become 2.5.
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

int logical_processor_count() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<int>(count) : 0;
}

}  // namespace brilvane
