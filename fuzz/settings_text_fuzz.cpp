// The settings document's text: the capped reading gives what the library's own reading gives;
// whatever reads, strictly or salvaging its bad values, writes back as text that reads as the same
// document; salvaging leaves no number that is not finite. Reading never fails except by giving
// none. The window then reads every value it keeps from that document: whatever the text held, each
// value it keeps is one of its choices or inside its range, and the machine id it writes back reads
// unchanged.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "app/controller/app_controller.h"
#include "ui/support/machine_id.h"
#include "ui/window/window_settings.h"
#include "utils/json_text.h"
#include "utils/unicode_text.h"

namespace {

using brilvane::Json;

// The capped reading gives what the library's own reading gives, member order and repeated keys
// included; it refuses only what the library refuses, or nesting past the cap.
void check_capped_reading(std::string_view text) {
  std::optional<Json> library;
  try {
    library = Json::parse(text);
  } catch (const Json::exception&) {
  }
  try {
    const Json capped = brilvane::parse_json_capped(text);
    if (!library || capped != *library) std::abort();
  } catch (const std::invalid_argument& error) {
    if (library && std::string_view(error.what()).find("nested deeper") == std::string_view::npos) std::abort();
  }
}

void check_round_trip(const Json& document) {
  const std::string written = brilvane::dump_json_text(document, "\r\n");
  const auto again = brilvane::parse_json_text(written);
  if (!again || brilvane::dump_json_text(*again, "\r\n") != written) std::abort();
}

bool is_one_of(const auto& value, const auto& keys) {
  return std::find(std::begin(keys), std::end(keys), value) != std::end(keys);
}

bool inside(double value, double low, double high) { return value >= low && value <= high; }

const brilvane::WindowSettingsTables& tables() {
  static const brilvane::WindowSettingsTables fixed = [] {
    brilvane::WindowSettingsTables t;
    t.music_preset_keys = {"rock", "edm", "bass"};
    t.palette_combo_keys = {"berry_pop", "violet_ice"};
    t.is_background_theme = [](std::string_view key) { return key == "aurora" || key == "ocean"; };
    return t;
  }();
  return fixed;
}

void check_window_reading(const Json& document) {
  const brilvane::WindowSettingsReading reading =
      brilvane::read_window_settings(document, brilvane::DEFAULT_BUILD_VARIANT, {}, tables());
  const brilvane::WindowSettings& s = reading.settings;
  if (!is_one_of(s._ui_screen_speed, brilvane::SCREEN_SPEED_KEYS) ||
      !is_one_of(s._main_mode, brilvane::UI_MODE_KEYS) ||
      !is_one_of(s._active_device_group, brilvane::WINDOW_GROUP_KEYS) ||
      !is_one_of(s._ui_output_rate_hz, brilvane::AppController::OUTPUT_FPS_CHOICES) ||
      (s._music_source != "pc" && s._music_source != "mic") || !tables().is_background_theme(s._ui_background_theme) ||
      !inside(s._ui_ambient_edge_percent, 2.0, 80.0) || !inside(s._ui_output_gamma, 0.1, 5.0) ||
      brilvane::decode_utf8(s._machine_id).size() != brilvane::MACHINE_ID_LENGTH)
    std::abort();
  for (const std::string_view group : brilvane::WINDOW_GROUP_KEYS) {
    const std::string key(group);
    if (!is_one_of(s._group_modes.at(key), brilvane::UI_MODE_KEYS) ||
        !is_one_of(s._group_music_presets.at(key), tables().music_preset_keys) ||
        !is_one_of(s._group_palette_profiles.at(key).at("combo").get<std::string>(), tables().palette_combo_keys))
      std::abort();
  }
  // The machine id the window writes back is read again unchanged at the next start.
  const brilvane::WindowSettingsReading again =
      brilvane::read_window_settings(reading.document, brilvane::DEFAULT_BUILD_VARIANT, {}, tables());
  if (again.machine_id_changed || again.settings._machine_id != s._machine_id) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_capped_reading(text);
  const auto strict = brilvane::parse_json_text(text);
  const auto salvaged = brilvane::parse_json_text_salvaging(text);
  // What reads strictly reads the same when salvaging, but for its non-finite numbers, which read
  // as missing (a document that is one such number reads as none); the reading says it was
  // repaired when something was left out or a NUL ended the text (strictly read, a NUL can only
  // follow the whole document), and otherwise only for a non-finite number that a later value of
  // the same key replaced.
  const bool one_bad_number = strict && strict->is_number_float() && !std::isfinite(strict->get<double>());
  if (one_bad_number && salvaged) std::abort();
  if (strict && !one_bad_number) {
    if (!salvaged) std::abort();
    const std::string as_read = brilvane::dump_json_text(*strict);
    const std::string finite = brilvane::dump_json_text(brilvane::without_non_finite(*strict));
    const bool must_repair = finite != as_read || text.find('\0') != std::string_view::npos;
    const bool may_repair = must_repair || text.find("NaN") != std::string_view::npos ||
                            text.find("Infinity") != std::string_view::npos;
    if (brilvane::dump_json_text(salvaged->document) != finite || (must_repair && !salvaged->repaired) ||
        (salvaged->repaired && !may_repair))
      std::abort();
  }
  if (!salvaged) return 0;
  // A salvaged document holds no number that is not finite: the settings file never gets one.
  const std::string written = brilvane::dump_json_text(salvaged->document);
  if (brilvane::dump_json_text(brilvane::without_non_finite(salvaged->document)) != written) std::abort();
  check_round_trip(salvaged->document);
  check_window_reading(salvaged->document);
  return 0;
}
