/*
 * Turns a device's loosely typed metadata and firmware version into a fixed record, without
 * touching the hardware. Small helpers decide whether a value is set, read it as an integer or
 * fall back to a default, and the record builder then applies the limits of each field. Version
 * text is split at the dots and each part is normalized separately. The edge count has one shared
 * rule, so the record and the standalone query agree for a connected controller.
 */
#include "app/command/ambient_controller_info.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/routing/ambient_route.h"

namespace brilvane {
namespace {

constexpr size_t VERSION_PARTS_KEPT = 3;

// Missing, null, false, zero or empty: the key takes its default.
bool is_unset(const Json& metadata, const char* key) {
  const auto it = metadata.find(key);
  if (it == metadata.end()) return true;
  const Json& value = *it;
  if (value.is_null()) return true;
  if (value.is_boolean()) return !value.get<bool>();
  if (value.is_number()) return value.get<double>() == 0.0;
  if (value.is_string() || value.is_array() || value.is_object()) return value.empty();
  return false;
}

// The value as an integer, or `fallback` when it is unset or does not read as one.
int64_t set_int_or(const Json& metadata, const char* key, int64_t fallback) {
  // This check comes first because at() throws on a missing key. It also means a stored 0 yields
  // the fallback, not 0.
  if (is_unset(metadata, key)) return fallback;
  return to_int(metadata.at(key)).value_or(fallback);
}

// Reduces any number to the two supported layouts: 1 gives 3, 4 gives 4 and 7 gives 4.
int edge_count_of(const Json& metadata) { return set_int_or(metadata, "edge_count", 3) >= 4 ? 4 : 3; }

// Metadata that is not an object is replaced by an empty one, so the lookups by key find nothing
// and take their defaults instead of failing.
Json metadata_of(const Device& device) { return device.metadata.is_object() ? device.metadata : Json::object(); }

// A version part that reads as a decimal integer (optional sign, then digits), as that integer's
// text; nullopt for any other part.
std::optional<std::string> integer_text(std::string_view part) {
  // Works on the text and never converts to a number, so a part with very many digits cannot
  // overflow. "-007" gives "-7" and "+05" gives "5".
  bool negative = false;
  if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
    negative = part.front() == '-';
    part.remove_prefix(1);
  }
  if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const size_t first_significant = part.find_first_not_of('0');
  // All digits are zeros; the sign is dropped as well, so "-0" gives "0".
  if (first_significant == std::string_view::npos) return "0";
  return std::string(negative ? "-" : "").append(part.substr(first_significant));
}

std::string normalized_part(std::string_view part) {
  part = trim(part);
  if (part.empty()) return "0";
  if (auto number = integer_text(part)) return *number;
  // Reached by parts that are not plain integers: "0rc1" becomes "rc1", and "2b" is unchanged.
  const size_t first_kept = part.find_first_not_of('0');
  return first_kept == std::string_view::npos ? "0" : std::string(part.substr(first_kept));
}

bool counts_as_empty(const Json& value) {
  if (value.is_null()) return true;
  if (value.is_boolean()) return !value.get<bool>();
  if (value.is_number()) return value.get<double>() == 0.0;
  if (value.is_string()) return value.get<std::string>().empty();
  return false;
}

}  // namespace

std::string _normalize_controller_version(const Json& value) {
  // Copied into a string of its own, since the loop below takes views into it. A null, false or 0
  // becomes empty text, which the loop turns into the single part "0".
  const std::string text = counts_as_empty(value) ? std::string() : std::string(trim(text_of(value)));
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() < VERSION_PARTS_KEPT) {
    const size_t dot = text.find('.', start);
    // Without a further dot, the huge count from npos is cut by substr to the rest of the text.
    // After a trailing dot that rest is empty, so "1." gives "1.0"; short versions are not padded,
    // so "2" stays "2".
    parts.push_back(normalized_part(std::string_view(text).substr(start, dot - start)));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) joined += (i ? "." : "") + parts[i];
  return joined;
}

Json get_ambient_controller_info(const std::shared_ptr<const Device>& primary_device) {
  // This record has no other keys, so a reader must look at connected before the rest.
  if (!is_ambient_hid_device(primary_device)) return Json{{"connected", false}};
  const Json metadata = metadata_of(*primary_device);
  // Tests only for presence, unlike the fields read through set_int_or, so a stored position of 0
  // is kept and does not turn into the default 8.
  const auto install_position = metadata.contains("install_position")
                                    ? to_int(metadata.at("install_position")).value_or(AMBIENT_DEFAULT_INSTALL_POSITION)
                                    : AMBIENT_DEFAULT_INSTALL_POSITION;
  Json info = Json::object();
  info["connected"] = true;
  info["firmware_version"] = _normalize_controller_version(primary_device->firmware_version);
  info["product_type"] = set_int_or(metadata, "product_type", 0);
  // Only a missing key means true by default; a null, false or 0 that is present means false. A
  // set value that cannot be read as an integer falls back to 1 and so allows the layout.
  info["allow_user_layout"] =
      !metadata.contains("allow_user_layout") ||
      (!is_unset(metadata, "allow_user_layout") && set_int_or(metadata, "allow_user_layout", 1) != 0);
  // Zero is replaced by the default before the lower limit applies, so 0 gives 31 while -5 gives
  // 1.
  info["horizontal_leds"] = std::max<int64_t>(1, set_int_or(metadata, "horizontal_leds", AMBIENT_DEFAULT_HORIZONTAL_LEDS));
  info["vertical_leds"] = std::max<int64_t>(1, set_int_or(metadata, "vertical_leds", AMBIENT_DEFAULT_VERTICAL_LEDS));
  info["edge_count"] = edge_count_of(metadata);
  // Keeps the low eight bits, so 264 is reported as 8.
  info["install_position"] = install_position & 0xFF;
  info["actual_leds"] = std::max<int64_t>(1, set_int_or(metadata, "actual_leds", 1));
  info["has_microphone"] = truth_or(metadata, "has_microphone", true);
  info["has_microphone_known"] = truth_or(metadata, "has_microphone_known", false);
  return info;
}

int _ambient_edge_count(const std::shared_ptr<const Device>& primary_device) {
  // The device is dereferenced only past this check. The 4 returned here differs from the 3 that a
  // connected controller without an edge count gets.
  if (!is_ambient_hid_device(primary_device)) return 4;
  return edge_count_of(metadata_of(*primary_device));
}

}  // namespace brilvane
