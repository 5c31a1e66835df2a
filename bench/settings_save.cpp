// Cost of writing and reading the settings document: the window saves after every change of a
// setting, so encoding plus the synced replace must stay well below a frame; the window waits for
// the reading at start, so a file of any size under the bound, and of any keys, must read in well
// under a second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/settings/factory_settings.h"
#include "app/settings/settings_manager.h"
#include "support/colliding_keys.h"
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

// A file just under SETTINGS_MAX_BYTES holding one object of small keys, laid out as a save writes it
// ("  \"k0000001\": 1,\r\n"): the most members a file that is read may hold.
std::string file_of_small_keys() {
  std::string text = "{";
  for (int i = 0;; ++i) {
    std::string member = "\r\n  \"k" + std::to_string(10000000 + i).substr(1) + "\": " + std::to_string(i % 100);
    if (text.size() + member.size() + 4 > SETTINGS_MAX_BYTES) break;
    if (i > 0) text += ',';
    text += member;
  }
  return text + "\r\n}";
}

void BM_LoadLargestSettingsFile(benchmark::State& state) {
  test::TempFolder root;
  SettingsManager store({root / "Brilvane" / "config", root / "app" / "config"}, [](const std::string&) {});
  const std::string text = file_of_small_keys();
  test::write_bytes(store.config_path(), text);
  for (auto _ : state) {
    const Json document = store.load();
    if (document.size() < 200000) state.SkipWithError("the file was not read whole");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadLargestSettingsFile)->Unit(benchmark::kMillisecond);

// 32,000 keys in one object: ordinary ones, and ones a hostile file could hold, crafted so their
// std::hash agree in the low 12 bits (so an index on that hash puts them on a few runs of slots).
// Both must read alike.
constexpr size_t MANY_KEYS = 32000;

const std::vector<std::string>& ordinary_keys() {
  static const std::vector<std::string> keys = test::ordinary_keys(MANY_KEYS);
  return keys;
}

const std::vector<std::string>& colliding_keys() {
  static const std::vector<std::string> keys = test::keys_colliding_under_std_hash(MANY_KEYS, 12);
  return keys;
}

void BM_LoadManyKeys(benchmark::State& state, const std::vector<std::string>& (*keys)()) {
  test::TempFolder root;
  SettingsManager store({root / "Brilvane" / "config", root / "app" / "config"}, [](const std::string&) {});
  test::write_bytes(store.config_path(), test::object_of_keys(keys()));
  for (auto _ : state) {
    const Json document = store.load();
    if (document.size() != MANY_KEYS) state.SkipWithError("the file was not read whole");
  }
}
BENCHMARK_CAPTURE(BM_LoadManyKeys, ordinary, &ordinary_keys)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadManyKeys, colliding, &colliding_keys)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brilvane

BENCHMARK_MAIN();
