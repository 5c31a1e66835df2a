/*
 * Looks up effect parameters by key and turns them into bounded or defaulted values. The scalar
 * readers all go through find_param, so an absent mapping and a missing key end in the same
 * fallback. Strict numbers and colour components share plain_number, which refuses text.
 */
#include "engine/effects/mode_params.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace brilvane::effects {

namespace {

// Numbers and truth values, finite only.
std::optional<double> plain_number(const Json& value) {
  // Booleans are admitted explicitly because the JSON type does not count them as numbers.
  if (!value.is_number() && !value.is_boolean()) return std::nullopt;
  const double d = value.is_boolean() ? (value.get<bool>() ? 1.0 : 0.0) : value.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

const Json* find_param(const ModeParams* params, std::string_view key) {
  if (params == nullptr || !params->is_object()) return nullptr;
  const auto it = params->find(std::string(key));
  // The pointer refers into the caller's mapping, so it must not outlive that mapping or a change
  // to it.
  return it == params->end() ? nullptr : &*it;
}

double param_number(const ModeParams* params, std::string_view key, double fallback) {
  const Json* value = find_param(params, key);
  return value == nullptr ? fallback : finite_or(*value, fallback);
}

double param_strict_number(const ModeParams* params, std::string_view key, double fallback) {
  const Json* value = find_param(params, key);
  return value == nullptr ? fallback : plain_number(*value).value_or(fallback);
}

bool param_truth(const ModeParams* params, std::string_view key, bool fallback) {
  const Json* value = find_param(params, key);
  // Only a missing key takes the fallback; a stored null still goes to truth_value.
  return value == nullptr ? fallback : truth_value(*value);
}

std::optional<std::array<double, 3>> leading_color(const Json* raw) {
  if (raw == nullptr || !raw->is_array() || raw->size() < 3) return std::nullopt;
  std::array<double, 3> out{};
  for (size_t i = 0; i < 3; ++i) {
    const auto component = plain_number((*raw)[i]);
    // One unreadable component rejects the whole colour, so stored and default components never
    // mix.
    if (!component) return std::nullopt;
    out[i] = std::clamp(*component, 0.0, 255.0);
  }
  return out;
}

std::array<double, 3> _norm_color(const Json* raw, const std::array<double, 3>& fallback) {
  return leading_color(raw).value_or(fallback);
}

}  // namespace brilvane::effects
