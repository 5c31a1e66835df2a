/*
 * Converts a loosely typed key/value map into a complete record of tuning values, and a record
 * back into such a map. For each field, one helper looks the key up, treats an empty value as
 * missing, converts what is left and limits it to the range given in the call. A numeric value
 * that cannot be converted ends the whole call with an exception, so the caller never receives a
 * half-filled record. Both directions spell the keys out separately, and the spellings must agree
 * for a record to survive being stored and read again.
 */
#include "engine/audio_capture_settings.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace brilvane {
namespace {

// Of the booleans only false counts as empty; true goes on to conversion. A string of blanks is
// not empty here either.
bool is_empty_value(const Json& value) {
  return value.is_null() || (value.is_boolean() && !value.get<bool>()) ||
         (value.is_string() && value.get_ref<const std::string&>().empty()) ||
         ((value.is_array() || value.is_object()) && value.empty());
}

// The stored value under `key`, or nullptr when it is absent or empty.
const Json* stored(const Json& source, const char* key) {
  const auto found = source.find(key);
  if (found == source.end() || is_empty_value(*found)) return nullptr;
  // The pointer refers into `source`, so it is valid only while that map lives unchanged.
  return &*found;
}

[[noreturn]] void conversion_error(const char* key, const Json& value) {
  throw std::invalid_argument(std::string("could not convert ") + key + " value " + text_of(value));
}

double coerce_real(const Json& source, const char* key, double fallback, double low, double high) {
  const Json* value = stored(source, key);
  double number = fallback;
  if (value != nullptr) {
    // Lists and maps that reach this point are non-empty, since stored() has already turned empty
    // ones into the default.
    if (value->is_array() || value->is_object()) conversion_error(key, *value);
    const auto converted = to_double(*value);
    if (!converted) conversion_error(key, *value);
    number = *converted;
  }
  // The argument order decides the NaN case: std::min returns its first argument when the
  // comparison is false, so `high` comes out. With std::min's arguments swapped, NaN would end as
  // `low`.
  return std::max(low, std::min(high, number));  // NaN yields `high`
}

int coerce_whole(const Json& source, const char* key, int fallback, int low, int high) {
  const Json* value = stored(source, key);
  if (value == nullptr) return fallback;
  if (value->is_number()) {
    const double number = value->get<double>();
    // Unlike coerce_real, which clamps infinities and NaN, this rejects them, because they have no
    // whole part to keep.
    if (!std::isfinite(number)) conversion_error(key, *value);
    // A stored number loses its fraction before clamping, so 7.9 becomes 7, whereas the text "7.9"
    // is refused further down.
    return static_cast<int>(clamp_to_int(std::trunc(number), low, high));
  }
  if (value->is_array() || value->is_object()) conversion_error(key, *value);
  const auto converted = to_int(*value);
  if (!converted) conversion_error(key, *value);
  // The limits are applied in 64 bits before narrowing, so the cast to int cannot overflow.
  return static_cast<int>(std::max<int64_t>(low, std::min<int64_t>(high, *converted)));
}

// Never rejects a value: a wrong type or an unknown word gives "binning". Blanks and case are
// ignored, so " Peak " is read as "peak".
std::string coerce_mode(const Json& source) {
  const Json* value = stored(source, "average_mode");
  if (value == nullptr || !value->is_string()) return "binning";
  std::string mode = lower(trim(value->get_ref<const std::string&>()));
  return mode == "mean" || mode == "binning" || mode == "peak" ? mode : "binning";
}

}  // namespace

Json AudioCaptureSettings::to_json() const {
  return Json{{"amplitude", amplitude},
              {"smoothing", smoothing},
              {"decay", decay},
              {"normalize_offset", normalize_offset},
              {"normalize_ratio", normalize_ratio},
              {"filter_constant", filter_constant},
              {"average_mode", average_mode},
              {"music_intensity", music_intensity},
              {"music_contrast", music_contrast},
              {"music_decay", music_decay}};
}

AudioCaptureSettings AudioCaptureSettings::coerce(const Json& settings) {
  // Static, so that `source` can refer to either object without a copy and without outliving it.
  static const Json no_values = Json::object();
  const Json& source = settings.is_object() ? settings : no_values;
  const AudioCaptureSettings defaults;
  AudioCaptureSettings result;
  result.average_mode = coerce_mode(source);
  result.amplitude = coerce_real(source, "amplitude", defaults.amplitude, 0.05, 5.0);
  result.smoothing = coerce_whole(source, "smoothing", defaults.smoothing, 1, 64);
  result.decay = coerce_real(source, "decay", defaults.decay, 0.0, 0.98);
  result.normalize_offset = coerce_real(source, "normalize_offset", defaults.normalize_offset, 0.0, 0.5);
  result.normalize_ratio = coerce_real(source, "normalize_ratio", defaults.normalize_ratio, 0.05, 2.0);
  result.filter_constant = coerce_real(source, "filter_constant", defaults.filter_constant, 0.1, 4.0);
  result.music_intensity = coerce_real(source, "music_intensity", defaults.music_intensity, 0.5, 3.0);
  result.music_contrast = coerce_real(source, "music_contrast", defaults.music_contrast, 0.6, 2.5);
  result.music_decay = coerce_real(source, "music_decay", defaults.music_decay, 0.5, 0.96);
  return result;
}

}  // namespace brilvane
