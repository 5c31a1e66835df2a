// The OpenRGB frame path: one send() per device per frame against the loopback SDK server, and
// decoding of a large controller block (done at every device-list refresh).
#include <benchmark/benchmark.h>

#include "support/openrgb_sdk_server.h"
#include "transport/openrgb_transport.h"
#include "transport/openrgb_wire.h"

namespace brilvane {
namespace {

using testing::make_test_controller;
using testing::make_test_zone;

// As the output does it: the devices are discovered once (which connects), then each frame is one
// send. The first send puts the device into direct mode and is left out of the timing.
void BM_SendFrame(benchmark::State& state) {
  const auto zones = static_cast<uint32_t>(state.range(0));
  const auto leds_per_zone = static_cast<uint32_t>(state.range(1));
  std::vector<OpenRGBZone> zone_list;
  for (uint32_t z = 0; z < zones; ++z) zone_list.push_back(make_test_zone('Z' + std::to_string(z), leds_per_zone));
  testing::OpenRGBSdkServer server({4, {make_test_controller("Bench", 4, zone_list)}});
  OpenRGBTransportOptions options;
  options.port = server.port();
  options.auto_start = false;
  options.swap_rb = false;
  OpenRGBTransportServices services;
  services.log = [](const std::string&) {};
  OpenRGBTransport transport(options, services);
  const std::vector<Device> devices = transport.discover_devices();
  if (devices.size() != 1) {
    state.SkipWithError("the server's device was not discovered");
    return;
  }
  const std::string uuid = devices.front().uuid;
  const LedFrame frame(zones * leds_per_zone, Rgb{10, 20, 30});
  if (!transport.send(uuid, frame)) {
    state.SkipWithError("the first send failed");
    return;
  }
  int64_t failed = 0;
  for (auto _ : state) failed += transport.send(uuid, frame) ? 0 : 1;
  // A failed send returns early: timing those would report a path the output never takes.
  if (failed > 0) state.SkipWithError((std::to_string(failed) + " sends failed").c_str());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendFrame)->Args({1, 120})->Args({3, 40})->Args({8, 300});

void BM_DecodeController(benchmark::State& state) {
  std::vector<OpenRGBZone> zones;
  for (int z = 0; z < 8; ++z) zones.push_back(make_test_zone("Zone " + std::to_string(z), 256));
  const auto block = encode_openrgb_controller(make_test_controller("Keyboard", 5, zones), 4);
  for (auto _ : state) benchmark::DoNotOptimize(decode_openrgb_controller(block, 4, 0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_DecodeController);

}  // namespace
}  // namespace brilvane

BENCHMARK_MAIN();
