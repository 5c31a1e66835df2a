/*
 * Rounds an evenly spaced series down to 32-bit integers; floor takes -0.5 to -1, where a plain
 * cast gives 0.
 */
#include "engine/effects/float_math.h"

namespace brilvane::effects {

std::vector<int32_t> evenly_spaced_floor(double a, double b, int n) {
  const std::vector<double> values = evenly_spaced<double>(a, b, n);
  std::vector<int32_t> out(values.size());
  for (size_t i = 0; i < values.size(); ++i) out[i] = static_cast<int32_t>(std::floor(values[i]));
  return out;
}

}  // namespace brilvane::effects
