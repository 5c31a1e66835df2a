// Cost of the per-frame protocol work: two colour-segment reports per frame per controller, and
// the parse of every received report.
#include <benchmark/benchmark.h>

#include <vector>

#include "transport/protocol.h"

namespace brilvane {
namespace {

// Times the checksum, the building of a frame's two colour segments and the parsing of a report,
// each on its own. Inputs are prepared before the loops, so only the protocol calls are measured;
// the parser's input comes from the packet builder, which keeps the two formats matched.
void BM_Crc8Report(benchmark::State& state) {
  const std::vector<uint8_t> bytes(HID_REPORT_SIZE - 1, 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(crc8_atm(bytes));
}
BENCHMARK(BM_Crc8Report);

void BM_AmbientFrameTwoSegments(benchmark::State& state) {
  std::vector<Rgb> frame(AMBIENT_TOTAL_PIXELS);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = {static_cast<uint8_t>(i), 0x40, static_cast<uint8_t>(255 - i)};
  const std::span<const Rgb> pixels(frame);
  for (auto _ : state) {
    benchmark::DoNotOptimize(build_color_segment_packet(0, pixels.first(AMBIENT_SEGMENT_PIXELS)));
    // With one argument, subspan takes every pixel after the first segment, so the two calls cover
    // the frame without overlap or copying.
    benchmark::DoNotOptimize(build_color_segment_packet(1, pixels.subspan(AMBIENT_SEGMENT_PIXELS)));
  }
}
BENCHMARK(BM_AmbientFrameTwoSegments);

void BM_ParseReport(benchmark::State& state) {
  const uint8_t payload[2] = {1, 1};
  const auto report = _build_ambient_packet(AMBIENT_CMD_BUTTON_REPORT, payload);
  for (auto _ : state) benchmark::DoNotOptimize(_parse_ambient_packet(report));
}
BENCHMARK(BM_ParseReport);

}  // namespace
}  // namespace brilvane

BENCHMARK_MAIN();
