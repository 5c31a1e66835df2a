#pragma once
// Reading an effect's parameter mapping. Parameters are stored values: every reader here takes the
// key's default for a missing, unreadable or non-finite value and never throws. A mapping that is
// not a JSON object reads as empty.
#include <array>
#include <optional>
#include <string_view>

#include "utils/json_convert.h"

namespace brilvane::effects {

// An effect's parameters: text keys, values of any kind.
using ModeParams = Json;

// The value under `key`, or null when `params` is absent, not an object or lacks the key.
const Json* find_param(const ModeParams* params, std::string_view key);

// A number, a truth value (0 or 1) or a text that spells a number.
double param_number(const ModeParams* params, std::string_view key, double fallback);

// A number or a truth value only: text takes the default. For keys that are bounded as numbers.
double param_strict_number(const ModeParams* params, std::string_view key, double fallback);

// The truth value of the entry; `fallback` only when the key is missing.
bool param_truth(const ModeParams* params, std::string_view key, bool fallback);

// A list of at least three elements whose first three are finite numbers (or truth values):
// those three clamped to 0..255 as doubles. Anything else: none. Further elements are ignored.
std::optional<std::array<double, 3>> leading_color(const Json* raw);

// The breathing and meteor colour reader: leading_color of `raw`, or `fallback` unchanged.
std::array<double, 3> _norm_color(const Json* raw, const std::array<double, 3>& fallback);

}  // namespace brilvane::effects
