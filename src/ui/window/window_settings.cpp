/*
 * Turns the settings document, the build variant and the environment into one normalised record.
 * read_window_settings drives it: the variant goes first because later defaults and the active
 * group depend on its flags, then come the single settings, then the per-group maps, and last the
 * document is moved into the result. The small readers report a missing or unusable value as none,
 * which leaves the default to their caller. Corrected values go into the record alone; the machine
 * id is the one member also written back to the document. Nothing is kept between calls.
 */
#include "ui/window/window_settings.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "app/controller/app_controller.h"
#include "engine/audio_capture_settings.h"
#include "ui/modes/audio_output_choice.h"
#include "ui/support/machine_id.h"
#include "utils/product_env.h"

namespace brilvane {
namespace {

// The default covers a missing key as well as a value _to_bool cannot read. A stored empty text is
// readable and gives false, even where the default is true.
bool read_bool(const Json& map, const char* key, bool default_value) {
  const Json* value = find_member(map, key);
  return value ? _to_bool(*value, default_value) : default_value;
}

// A stored value as text: a text as it is, null as missing, anything else in its JSON form.
std::optional<std::string> stored_text(const Json& map, const char* key) {
  const Json* value = find_member(map, key);
  if (!value || value->is_null()) return std::nullopt;
  return text_of(*value);
}

// A stored text setting: only a text counts; a value of another kind reads as missing, so the
// default applies and the value is never written back as its JSON text.
std::optional<std::string> stored_string(const Json& map, const char* key) {
  const Json* value = find_member(map, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// The default replaces a missing or non-text value only; a stored empty text is returned as it is,
// so callers with a fixed set of keys check the result themselves.
std::string read_text(const Json& map, const char* key, const std::string& default_value) {
  return stored_string(map, key).value_or(default_value);
}

// A number read from a stored value; unreadable and non-finite values count as absent.
std::optional<double> finite_number(const Json* value) {
  if (!value) return std::nullopt;
  const std::optional<double> number = to_double(*value);
  // NaN compares false with both ends of a range, so it is dropped here rather than left to the
  // callers' clamping.
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

// The first candidate that is a text and not empty, trimmed; then the built-in text.
std::string first_non_empty(const std::vector<const Json*>& candidates, const std::string& builtin) {
  // List order is priority. A null pointer stands for a missing member, so callers can pass
  // find_member's results unchecked.
  for (const Json* candidate : candidates)
    if (candidate && candidate->is_string() && !candidate->get_ref<const std::string&>().empty())
      return std::string(trim(candidate->get_ref<const std::string&>()));
  return builtin.empty() ? std::string() : std::string(trim(builtin));
}

// Compares exactly, case included, so callers trim or lower-case first. It takes the constant
// arrays and the tables' vectors alike; an empty table matches nothing.
bool is_one_of(std::string_view value, const auto& keys) {
  return std::find(std::begin(keys), std::end(keys), value) != std::end(keys);
}

// Device indices and endpoint ids as the list gives them; the automatic item's -1 and the unused
// ids up to -999 stand for no choice.
bool kept_output_id(int64_t id) {
  // The range test keeps the callers' cast to int free of loss.
  return id <= INT_MAX && id >= INT_MIN && stored_output_choice(id).has_value();
}

// Accepts an integer or a text holding one, and in both forms only an id that kept_output_id lets
// through. Fractions, booleans and other kinds give none, which means the automatic choice.
std::optional<int> output_device_index(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_integer() || value->is_number_unsigned()) {
    const std::optional<int64_t> index = to_int(*value);
    if (index && kept_output_id(*index)) return static_cast<int>(*index);
    return std::nullopt;
  }
  if (value->is_string()) {
    const std::string_view text = trim(value->get_ref<const std::string&>());
    int64_t index = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, index);
    // The whole text must be consumed: " 7 " reads as 7 after trimming, while "7x" and "7.0" stop
    // early and give none.
    if (error == std::errc() && stop == end && !text.empty() && kept_output_id(index)) return static_cast<int>(index);
  }
  return std::nullopt;
}

// A stored capture-settings map that the analyser cannot read is replaced by the defaults, so one
// bad value never keeps the window from opening.
Json capture_settings_of(const Json* stored) {
  // The group's reading refuses it whole for one value it cannot convert: that value alone takes
  // its default.
  Json readable = stored && stored->is_object() ? *stored : Json::object();
  // The loop header has no increment: the iterator advances after an accepted member, and erase
  // already returns the next one after a refused member. The work is done on a copy, so the stored
  // map stays as it was.
  for (auto it = readable.begin(); it != readable.end();) {
    Json single = Json::object();
    single[it.key()] = *it;
    try {
      (void)AudioCaptureSettings::coerce(single);
      // Reached only when coerce did not throw; its result is dropped because the trial only asks
      // whether this member can be converted alone.
      ++it;
    } catch (const std::invalid_argument&) {
      it = readable.erase(it);
    }
  }
  // Runs outside the try block, so it relies on members that were accepted singly being accepted
  // together. An empty map passes through here too and comes out as the defaults.
  return AudioCaptureSettings::coerce(readable).to_json();
}

void read_build_variant(WindowSettings& s, const BuildVariant& variant) {
  s._build_variant = variant;
  s._variant_name = lower(trim(variant.variant));
  s._variant_display_name = std::string(trim(variant.display_name));
  if (s._variant_display_name.empty()) s._variant_display_name = "Full";
  s._openrgb_enabled = variant.openrgb_enabled;
  s._pawnio_enabled = variant.pawnio_enabled;
  s._store_candidate = variant.store_candidate;
  // Compares the trimmed, lower-cased name, so " LITE " also hides the full tuning; an empty name
  // does not.
  s._show_full_audio_tuning = s._variant_name != "lite";
}

void read_group_state(WindowSettings& s, const Json& ui, const WindowSettingsTables& tables) {
  // Each group gets an entry before the document is looked at, so a later lookup by group key
  // finds one even when "group_modes" is missing or damaged. Stored maps are read by the known
  // keys, which leaves unknown groups out.
  for (const std::string_view group : WINDOW_GROUP_KEYS) s._group_modes[std::string(group)] = "screen";
  if (const Json* stored = find_member(ui, "group_modes"); stored && stored->is_object())
    for (const std::string_view group : WINDOW_GROUP_KEYS) {
      const std::optional<std::string> mode = stored_string(*stored, std::string(group).c_str());
      if (!mode) continue;
      // " Music " becomes "music" and is kept; a mode outside UI_MODE_KEYS leaves "screen" in
      // place.
      const std::string normal = lower(trim(*mode));
      if (is_one_of(normal, UI_MODE_KEYS)) s._group_modes[std::string(group)] = normal;
    }

  // The three defaults must be set before the loop that copies them to the groups. With an empty
  // preset table each group keeps "rock", since no stored key can then match.
  s._default_music_key = tables.music_preset_keys.empty() ? "rock" : tables.music_preset_keys.front();
  s._default_scene_profile = default_scene_profile();
  s._default_palette_profile =
      default_palette_profile(tables.palette_combo_keys.empty() ? "" : tables.palette_combo_keys.front());
  for (const std::string_view group : WINDOW_GROUP_KEYS) {
    s._group_music_presets[std::string(group)] = s._default_music_key;
    s._group_scene_profiles[std::string(group)] = s._default_scene_profile;
    s._group_palette_profiles[std::string(group)] = s._default_palette_profile;
  }

  if (const Json* stored = find_member(ui, "music_presets"); stored && stored->is_object())
    for (const std::string_view group : WINDOW_GROUP_KEYS) {
      // Unlike the modes, a non-text value is taken in its JSON form here; it still has to equal a
      // table key. Case is not folded, so a key must match the table's spelling.
      const std::optional<std::string> key = stored_text(*stored, std::string(group).c_str());
      if (!key) continue;
      const std::string normal(trim(*key));
      if (is_one_of(normal, tables.music_preset_keys)) s._group_music_presets[std::string(group)] = normal;
    }
  // The stored entry is laid over the default profile first and the result normalised afterwards,
  // so normalising sees the combined profile. A group whose entry is not an object keeps the plain
  // default.
  if (const Json* stored = find_member(ui, "scene_profiles"); stored && stored->is_object())
    for (const std::string_view group : WINDOW_GROUP_KEYS)
      if (const Json* entry = find_member(*stored, std::string(group).c_str()); entry && entry->is_object())
        s._group_scene_profiles[std::string(group)] =
            normalised_scene_profile(overlay_profile(s._default_scene_profile, *entry));
  if (const Json* stored = find_member(ui, "palette_profiles"); stored && stored->is_object())
    for (const std::string_view group : WINDOW_GROUP_KEYS)
      if (const Json* entry = find_member(*stored, std::string(group).c_str()); entry && entry->is_object())
        s._group_palette_profiles[std::string(group)] = normalised_palette_profile(
            overlay_profile(s._default_palette_profile, *entry), tables.palette_combo_keys);
}

}  // namespace

bool _to_bool(const Json& value, bool default_value) {
  switch (value.type()) {
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::string: {
      const std::string text = lower(trim(value.get_ref<const std::string&>()));
      if (text == "1" || text == "yes" || text == "true" || text == "on") return true;
      if (text.empty() || text == "off" || text == "0" || text == "false" || text == "no") return false;
      return default_value;
    }
    case Json::value_t::number_integer: return value.get<int64_t>() != 0;
    // The JSON parser stores non-negative integers as unsigned, so a plain 1 or 0 from a file
    // arrives here, not in the signed case.
    case Json::value_t::number_unsigned: return value.get<uint64_t>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    default: return default_value;
  }
}

int startup_delay_ms(const EnvReader& env, const std::string& env_name, int default_ms) {
  // An empty reader is never called and counts as an unset variable. The text is kept in a local
  // because the view below points into it.
  const std::string raw = (env ? product_env(env_name, env) : std::nullopt).value_or("");
  std::string_view text = trim(raw);
  if (text.empty()) return default_ms;
  if (text.front() == '+') text.remove_prefix(1);  // from_chars takes a minus sign only
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Too many digits for 64 bits still form a valid integer: "99999999999999999999" gives INT_MAX,
  // with a minus sign 0. With trailing characters stop is not at the end, and the default applies
  // below.
  if (error == std::errc::result_out_of_range && stop == end) return text.front() == '-' ? 0 : INT_MAX;
  if (error != std::errc() || stop != end || text.empty()) return default_ms;
  // Clamped while still 64 bits wide, so the cast cannot wrap: "3000000000" gives 2147483647 and
  // "-5" gives 0.
  return static_cast<int>(std::clamp<int64_t>(value, 0, INT_MAX));
}

WindowSettingsReading read_window_settings(Json document, const BuildVariant& variant, const EnvReader& env,
                                           const WindowSettingsTables& tables) {
  if (!document.is_object()) document = Json::object();
  WindowSettingsReading reading;
  WindowSettings& s = reading.settings;
  // Must come before the settings: the power-on delay and hot-key defaults read _store_candidate,
  // and the active group reads _openrgb_enabled.
  read_build_variant(s, variant);
  const auto env_text = [&env](const std::string& name) { return env ? product_env(name, env) : std::nullopt; };

  // A "ui" member that is not an object is read as an empty one, like the other sections.
  const Json ui = object_member(document, "ui");
  // The sections are held in locals because pointers from find_member into them are used in later
  // statements.
  const Json capture = object_member(document, "capture");
  const Json hid = object_member(document, "hid");
  const Json openrgb = object_member(document, "openrgb");
  const Json update = object_member(document, "update");
  const Json feedback = object_member(document, "feedback");

  s.language = read_text(document, "language", "system");
  s._ui_auto_start = read_bool(ui, "auto_start", false);
  s._ui_auto_start_admin = read_bool(ui, "auto_start_admin", false);
  s._ui_auto_power_on = read_bool(ui, "auto_power_on", true);
  s._ui_auto_power_on_delay_ms =
      startup_delay_ms(env, "AUTO_POWER_ON_DELAY_MS", s._store_candidate ? 2200 : 0);
  s._ui_start_minimized = read_bool(ui, "start_minimized", false);
  s._ui_close_to_minimize = read_bool(ui, "close_to_minimize", true);
  s._ui_game_fps_opt = read_bool(ui, "game_fps_opt", false);
  s._ui_control_all_default = read_bool(ui, "control_all_default", true);
  s._ui_screen_speed = read_text(ui, "screen_speed", "fast");
  if (!is_one_of(s._ui_screen_speed, SCREEN_SPEED_KEYS)) s._ui_screen_speed = "fast";
  const Json* rate = find_member(ui, "output_rate_hz");
  // A missing rate goes through the same coercion as a stored one, with 10 as its input.
  s._ui_output_rate_hz = AppController::_coerce_output_fps(rate ? *rate : Json(10));
  s._ui_global_hotkeys = read_bool(ui, "global_hotkeys", !s._store_candidate);
  // DEBUG_PANEL only sets the default: a readable stored value wins over it.
  s._ui_debug_console = read_bool(ui, "debug_console", env_text("DEBUG_PANEL").value_or("1") != "0");
  s._trace_stream_forced = trim(env_text("TRACE_LOG").value_or("0")) == "1";

  s._ui_background_theme = read_text(ui, "background_theme", "aurora");
  // An unset predicate is tested first, since calling an empty std::function throws; the theme
  // then falls back like an unknown one.
  if (!tables.is_background_theme || !tables.is_background_theme(s._ui_background_theme))
    s._ui_background_theme = "aurora";

  // The product of the two older keys is the default even when the newer key is present.
  const double ratio = finite_number(find_member(document, "edge_sample_ratio")).value_or(0.1);
  const double expand = finite_number(find_member(capture, "ambient_edge_expand")).value_or(3.0);
  // Without the older keys this is 0.1 * 3.0 * 100, about 30. The clamp below covers derived
  // values too: a ratio of 0.5 gives 150 and ends at 80.
  const double edge_default = ratio * expand * 100.0;
  s._ui_ambient_edge_percent =
      clamp_value(finite_number(find_member(capture, "ambient_edge_percent")).value_or(edge_default), 2.0, 80.0);

  const Json* gamma = find_member(ui, "output_gamma");
  // Presence decides the fallback, not readability: an unreadable "output_gamma" gives 1.0 and
  // does not let the "hid" or "openrgb" value in.
  if (!gamma) gamma = find_member(hid, "led_gamma");
  if (!gamma) gamma = find_member(openrgb, "gamma");
  s._ui_output_gamma = clamp_value(finite_number(gamma).value_or(1.0), 0.1, 5.0);

  s._update_manifest_url = first_non_empty({find_member(document, "update_manifest_url"), find_member(update, "manifest_url")},
                                           tables.builtin_update_manifest_url);

  // Read with stored_text, so an id stored as a number is still handed on as text.
  const std::string stored_id = stored_text(document, "machine_id").value_or("");
  s._machine_id = _machine_id_digits(stored_id);
  // Compared before the document is overwritten below; afterwards the stored form would be gone. A
  // missing id counts as an empty text.
  reading.machine_id_changed = s._machine_id != stored_id;
  document["machine_id"] = s._machine_id;

  // Any usable root key beats the whole feedback section: a root "crisp_url" wins over a
  // "tawk_chat_url" stored under "feedback".
  s._chat_url = first_non_empty({find_member(document, "tawk_chat_url"), find_member(document, "chat_url"),
                                 find_member(document, "crisp_url"), find_member(document, "crisp_chat_url"),
                                 find_member(feedback, "tawk_chat_url"), find_member(feedback, "chat_url"),
                                 find_member(feedback, "crisp_url"), find_member(feedback, "crisp_chat_url")},
                                tables.builtin_chat_url);

  s._main_mode = lower(trim(read_text(ui, "main_mode", "screen")));
  if (!is_one_of(s._main_mode, UI_MODE_KEYS)) s._main_mode = "screen";
  // A missing or non-text source reads as "pc", but any text other than "pc" gives "mic".
  s._music_source = lower(trim(read_text(ui, "music_source", "pc"))) == "pc" ? "pc" : "mic";
  s._pc_output_device_idx = output_device_index(find_member(ui, "audio_output_index"));
  const Json* output_name = find_member(ui, "audio_output_name");
  if (output_name && output_name->is_string()) s._pc_output_device_name = std::string(trim(output_name->get<std::string>()));
  s._audio_capture_settings = capture_settings_of(find_member(ui, "audio_capture_settings"));
  const Json* effect = find_member(ui, "music_effect_settings");
  // Falls back to the capture settings map only when the effect key is absent; with neither, a
  // null value is coerced.
  if (!effect) effect = find_member(ui, "audio_capture_settings");
  s._music_effect_settings = _coerce_music_effect_settings(effect ? *effect : Json());

  s._active_device_group = std::string(trim(read_text(ui, "active_device_group", "monitor_strip")));
  // A stored "pc_peripheral" is valid only while OpenRGB is enabled in this build; otherwise the
  // window would start on a group it does not offer.
  if (!is_one_of(s._active_device_group, WINDOW_GROUP_KEYS) ||
      (s._active_device_group == "pc_peripheral" && !s._openrgb_enabled))
    s._active_device_group = "monitor_strip";

  read_group_state(s, ui, tables);
  // Moved last, once no find_member pointer into the document is needed any more. The settings are
  // already in place, as s refers into reading.
  reading.document = std::move(document);
  return reading;
}

}  // namespace brilvane
