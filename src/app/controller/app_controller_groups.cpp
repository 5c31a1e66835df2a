// AppController: group setters and mode profiles. Every change builds a new GroupState and swaps
// it in whole, so the output loop never sees a half-written colour or parameter record.
#include <stdexcept>

#include "app/controller/app_controller.h"

namespace brilvane {
namespace {

// Speeds stay within 0.1 to 3.0: a request for 0 is stored as 0.1 and one for 5 as 3.0.
double clamp_speed(double speed) { return clamp_value(speed, 0.1, 3.0); }
// The floor is above zero, so a request for 0 is stored as 0.01.
double clamp_brightness(double brightness) { return clamp_value(brightness, 0.01, 1.0); }

// Throws unless there are exactly three components, and its callers run it before their update, so
// a refused colour leaves the group as it was. Components out of range are pulled in instead: 300,
// -5, 128 becomes 255, 0, 128.
Rgb clamp_color(std::span<const double> rgb) {
  if (rgb.size() != 3) throw std::invalid_argument("solid colour needs exactly three components");
  const auto channel = [](double v) { return static_cast<uint8_t>(clamp_to_int(v, 0, 255)); };
  return Rgb{channel(rgb[0]), channel(rgb[1]), channel(rgb[2])};
}

// Absent parameters and anything that is not an object become an empty object, so what gets stored
// is always an object.
Json params_copy(const std::optional<Json>& params) {
  return params && params->is_object() ? *params : Json::object();
}

}  // namespace

std::shared_ptr<const GroupState> AppController::set_group_profile(std::string_view group_key,
                                                                   const GroupProfile& profile) {
  const std::string key = _normalize_group_key(group_key);
  const bool is_monitor = key == "monitor_strip";
  // Must be read before the update below; afterwards the mode the strip is leaving can no longer
  // be told.
  const std::string previous_ui_mode = is_monitor ? _ambient_ui_mode(key) : std::string();
  // Everything is checked first and stored in one change: a refused colour stores nothing, and
  // no reader (nor a concurrent setter) ever sees half a profile.
  const std::optional<Rgb> color =
      profile.solid_color ? std::optional<Rgb>(clamp_color(*profile.solid_color)) : std::nullopt;
  const std::optional<std::string> mode =
      profile.mode ? std::optional<std::string>(_normalize_engine_mode(*profile.mode)) : std::nullopt;
  // Fields the profile leaves out keep their stored value: a profile with only speed 4 changes
  // speed to 3.0 and nothing else. Given mode parameters replace the old ones whole; they are not
  // merged.
  std::shared_ptr<const GroupState> stored = group_cell(key).update([&](GroupState& state) {
    if (mode) state.mode = *mode;
    if (profile.mode_params) state.mode_params = params_copy(profile.mode_params);
    if (color) state.solid_color = *color;
    if (profile.speed) state.speed = clamp_speed(*profile.speed);
    if (profile.brightness) state.brightness = clamp_brightness(*profile.brightness);
  });
  // The UI mode is asked for again because the update may have changed it. Other groups, and a
  // strip not in palette mode, are finished here.
  if (!is_monitor || _ambient_ui_mode(key) != "palette") return stored;
  // A change within palette mode, such as a new speed, skips this reset and only requests another
  // send.
  if (previous_ui_mode != "palette") {
    // Entering palette: no frame of the previous mode may be repeated over it.
    _ambient_link._ambient_palette_sent_final_key.reset();
    _combined_hid_worker->clear_latest();
  }
  request_palette_hid_send();
  return stored;
}

// Keeps the group's mode parameters, whereas set_mode empties them.
void AppController::set_group_mode(std::string_view group_key, std::string_view mode) {
  const std::string normalized = _normalize_engine_mode(mode);
  update_group(group_key, [&](GroupState& state) { state.mode = normalized; });
}

void AppController::set_group_mode_params(std::string_view group_key, const std::optional<Json>& params) {
  Json copy = params_copy(params);
  update_group(group_key, [&](GroupState& state) { state.mode_params = std::move(copy); });
}

void AppController::set_group_speed(std::string_view group_key, double speed) {
  update_group(group_key, [&](GroupState& state) { state.speed = clamp_speed(speed); });
}

void AppController::set_group_brightness(std::string_view group_key, double brightness) {
  // Normalised here because the key is also compared with "monitor_strip" below.
  const std::string key = _normalize_group_key(group_key);
  update_group(key, [&](GroupState& state) { state.brightness = clamp_brightness(brightness); });
  if (key == "monitor_strip" && _ambient_ui_mode(key) == "palette") request_palette_hid_send();
}

void AppController::set_group_solid_color(std::string_view group_key, std::span<const double> rgb) {
  const Rgb color = clamp_color(rgb);
  update_group(group_key, [&](GroupState& state) { state.solid_color = color; });
}

void AppController::set_mode(std::string_view mode) {
  const std::string normalized = _normalize_engine_mode(mode);
  scene_manager->set_mode(normalized);
  // Groups are updated one after another: each swap is whole, but a reader can meet some groups in
  // the new mode and others still in the old one.
  for (const char* key : GROUP_KEYS) {
    update_group(key, [&](GroupState& state) {
      state.mode = normalized;
      state.mode_params = Json::object();
    });
  }
}

void AppController::set_speed(double speed) {
  scene_manager->set_speed(speed);
  // The groups take the value the scene manager reports back, not the raw argument, so both hold
  // the same speed. Brightness and solid colour below work the same way.
  const double stored = scene_manager->speed();
  for (const char* key : GROUP_KEYS) update_group(key, [&](GroupState& state) { state.speed = stored; });
}

void AppController::set_brightness(double brightness) {
  scene_manager->set_brightness(brightness);
  const double stored = scene_manager->brightness();
  for (const char* key : GROUP_KEYS) update_group(key, [&](GroupState& state) { state.brightness = stored; });
  if (_ambient_ui_mode("monitor_strip") == "palette") request_palette_hid_send();
}

void AppController::set_solid_color(std::span<const double> rgb) {
  scene_manager->set_solid_color(rgb);
  const Rgb stored = scene_manager->solid_color();
  for (const char* key : GROUP_KEYS) update_group(key, [&](GroupState& state) { state.solid_color = stored; });
}

// The caller passes the state it read earlier as expected; if another setter has replaced it
// since, the swap is refused and the result is false, so that newer change is not overwritten.
bool AppController::replace_group_state(std::string_view group_key, const std::shared_ptr<const GroupState>& expected,
                                        std::shared_ptr<const GroupState> desired) {
  return group_cell(group_key).compare_and_store(expected, std::move(desired));
}

}  // namespace brilvane
