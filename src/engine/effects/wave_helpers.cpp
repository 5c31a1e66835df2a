/*
 * Reads a colour from nested JSON lists and condenses audio levels into band averages. The colour
 * reader flattens the nest while checking its shape, then requires exactly three numbers. The
 * audio reader first replaces non-finite levels, then averages three consecutive ranges, each
 * empty range borrowing the level below it.
 */
#include "engine/effects/wave_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace brilvane::effects {

namespace {

constexpr size_t SCALAR = std::numeric_limits<size_t>::max();

// Collects the numbers of a rectangular nest of lists into `out`, recording the size of each
// nesting level in `shape` (SCALAR for a number) so that ragged nests are refused. Stops as soon
// as more than `limit` numbers were seen.
bool collect_numbers(const Json& node, size_t depth, std::vector<size_t>& shape, std::vector<float>& out,
                     size_t limit) {
  const size_t kind = node.is_array() ? node.size() : SCALAR;
  // The first node met at a depth fixes the size for that depth, and later ones must match: [[1,
  // 2], [3]] fails because 1 differs from 2.
  if (depth >= shape.size()) {
    shape.push_back(kind);
  } else if (shape[depth] != kind) {
    return false;
  }
  if (node.is_array()) {
    for (const Json& child : node) {
      if (!collect_numbers(child, depth + 1, shape, out, limit)) return false;
    }
    return true;
  }
  if (node.is_boolean()) {
    out.push_back(node.get<bool>() ? 1.0f : 0.0f);
  } else if (node.is_number() && std::isfinite(node.get<double>())) {
    out.push_back(static_cast<float>(node.get<double>()));
  } else {
    return false;
  }
  // With a limit of 3, the fourth number returns false, which ends the walk through every
  // enclosing list.
  return out.size() <= limit;
}

// Needs begin < end, as an empty range would divide by zero; the callers test for this.
float mean(const std::vector<float>& values, size_t begin, size_t end) {
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += values[i];
  return static_cast<float>(sum / static_cast<double>(end - begin));
}

}  // namespace

std::optional<Rgb32> _safe_color(const Json* color) {
  if (color == nullptr) return std::nullopt;
  std::vector<size_t> shape;
  std::vector<float> numbers;
  // The count is still checked because an empty list or a short one passes the walk.
  if (!collect_numbers(*color, 0, shape, numbers, 3) || numbers.size() != 3) return std::nullopt;
  return Rgb32{std::clamp(numbers[0], 0.0f, 255.0f), std::clamp(numbers[1], 0.0f, 255.0f),
               std::clamp(numbers[2], 0.0f, 255.0f)};
}

AudioMetrics _audio_metrics(const BandSpectrum* audio_data) {
  AudioMetrics m;
  if (audio_data == nullptr || audio_data->empty()) return m;
  m.bands.reserve(audio_data->size());
  // Bad levels are replaced, not dropped, so every band keeps its index.
  for (const float level : *audio_data) m.bands.push_back(std::isfinite(level) ? level : 0.0f);

  const size_t n = m.bands.size();
  const size_t low_end = std::max<size_t>(2, static_cast<size_t>(static_cast<double>(n) * 0.2));
  // Ten levels split at 2 and 6. Three split at 2 and 3, leaving no high range, so high repeats
  // mid; one level serves all three.
  const size_t mid_end = std::max(low_end + 1, static_cast<size_t>(static_cast<double>(n) * 0.62));
  const float low = mean(m.bands, 0, std::min(low_end, n));
  const float mid = low_end < n ? mean(m.bands, low_end, std::min(mid_end, n)) : low;
  const float high = mid_end < n ? mean(m.bands, mid_end, n) : mid;
  const float all = mean(m.bands, 0, n);
  const float energy = 0.55f * all + static_cast<float>(0.45 * static_cast<double>(low));
  m.energy = energy;
  m.low = low;
  m.mid = mid;
  m.high = high;
  return m;
}

}  // namespace brilvane::effects
