// Cost of the in-memory part of a HID scan (filtering, classification, both sorts), which the
// route upkeep repeats while routes are live: a usual system with two controller interfaces, and
// a crowded one.
#include "app/routing/hid_scan.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace brilvane {
namespace {

std::vector<HidEnumerationRecord> rows(int count) {
  std::vector<HidEnumerationRecord> result;
  for (int i = 0; i < count; ++i) {
    const std::string path = "/dev/hidraw" + std::to_string(i);
    result.push_back({std::vector<uint8_t>(path.begin(), path.end()), BRILVANE_USB_VID, BRILVANE_USB_PID,
                      i % 3 == 2 ? 1 : BRILVANE_USB_USAGE_PAGE, "Brilvane RGB Strip " + std::to_string(count - i),
                      "Brilvane"});
  }
  return result;
}

void BM_ScanRows(benchmark::State& state) {
  const auto enumerated = rows(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(scan_hid_rows(enumerated, BRILVANE_USB_VID, BRILVANE_USB_PID, BRILVANE_USB_USAGE_PAGE));
  }
}
BENCHMARK(BM_ScanRows)->Arg(2)->Arg(32);

}  // namespace
}  // namespace brilvane

BENCHMARK_MAIN();
