// Cost of writing the settings document: the window saves after every change of a setting, on
// the GUI thread, so encoding plus the synced replace must stay well below a frame.
#include <benchmark/benchmark.h>

#include "app/settings/factory_settings.h"
#include "app/settings/settings_manager.h"
#include "support/temp_folder.h"
#include "utils/json_text.h"

namespace brilvane {
namespace {

Json full_document() {
  Json doc = factory_settings_document();
  Json& profiles = doc["ui"]["scene_profiles"] = Json::object();
  for (const char* group : {"monitor_strip", "desk_ambient", "pc_peripheral", "wireless_sub"}) {
    profiles[group] = {{"mode", "wave"}, {"speed", 1.25}, {"intensity", 0.8}, {"palette", "aurora"}};
  }
  return doc;
}

void BM_EncodeSettings(benchmark::State& state) {
  const Json doc = full_document();
  for (auto _ : state) benchmark::DoNotOptimize(dump_json_text(doc, "\r\n"));
}
BENCHMARK(BM_EncodeSettings);

void BM_SaveSettings(benchmark::State& state) {
  test::TempFolder root;
  SettingsManager store({root / "Brilvane" / "config", root / "app" / "config"}, [](const std::string&) {});
  const Json doc = full_document();
  for (auto _ : state) store.save(doc);
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMicrosecond);

void BM_LoadSettings(benchmark::State& state) {
  test::TempFolder root;
  SettingsManager store({root / "Brilvane" / "config", root / "app" / "config"}, [](const std::string&) {});
  store.save(full_document());
  for (auto _ : state) benchmark::DoNotOptimize(store.load());
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brilvane

BENCHMARK_MAIN();
