/*
 * Rearranges shape values along the strip and maps strip positions to colour positions, both
 * steered by one spread word. The two entry points normalise the word and look up its family in
 * the same way, so brightness and colour agree on the layout. Folding serves the centre, edge and
 * mirror layouts; rotation serves the two that move with the clock, split and pingpong. No state
 * is kept, so movement comes entirely from the phase and rhythm values passed in.
 */
#include "app/music/music_spread.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "app/music/music_math.h"
#include "engine/unit_interpolation.h"
#include "utils/json_convert.h"

namespace brilvane {

namespace {

// Element j of the result is element (j - k) mod n of `values`.
std::vector<float> rotate(std::span<const float> values, long long k) {
  const long long n = static_cast<long long>(values.size());
  std::vector<float> out(values.size());
  if (n == 0) return out;
  // The remainder of a negative `k` is negative in C++, so `n` is added and the remainder taken
  // again: k = -3 with n = 10 gives 7.
  const long long shift = ((k % n) + n) % n;
  for (long long j = 0; j < n; ++j) out[static_cast<size_t>((j + shift) % n)] = values[static_cast<size_t>(j)];
  return out;
}

// The integer part of a real already reduced to a small range; a non-finite one (only from
// non-finite rhythm inputs) counts as no shift instead of an undefined conversion.
long long whole(double value) { return std::isfinite(value) ? static_cast<long long>(value) : 0; }

// Interpolates the shape at each strip position folded about the middle.
std::vector<double> folded(std::span<const float> arr, bool edges_first) {
  const std::vector<float> pos = unit_positions(arr.size());
  std::vector<double> out(arr.size());
  for (size_t i = 0; i < arr.size(); ++i) {
    // 0 in the middle of the strip and 1 at both ends. Five values at 0, 0.25, 0.5, 0.75 and 1 get
    // the coordinates 1, 0.5, 0, 0.5, 1, so the output is elements 4, 2, 0, 2, 4; `edges_first`
    // gives 0, 2, 4, 2, 0.
    const float from_middle = std::fabs(pos[i] - 0.5f) * 2.0f;
    const float coord = std::clamp(edges_first ? 1.0f - from_middle : from_middle, 0.0f, 1.0f);
    out[i] = interpolate(coord, pos, arr);
  }
  return out;
}

std::vector<float> to_floats(const std::vector<double>& values) {
  return std::vector<float>(values.begin(), values.end());
}

std::vector<float> split_roll(std::span<const float> arr, double phase, double env, double beat_strength) {
  const size_t n = arr.size();
  const size_t half = std::max<size_t>(1, n / 2);
  const long long shift =
      whole(floored_mod(phase * (1.1 + env * 4.2) + beat_strength * 4.0, static_cast<double>(half)));
  std::vector<float> out = rotate(arr.first(half), shift);
  // For an odd count the right part is one longer than the left, and `rotate` wraps the shift to
  // that part's own length.
  const std::vector<float> right = rotate(arr.subspan(half), -shift);
  out.insert(out.end(), right.begin(), right.end());
  return out;
}

std::vector<float> pingpong(std::span<const float> arr, double phase, double env, double beat_strength) {
  const double cycle = floored_mod(phase * (0.42 + env * 1.6 + beat_strength * 0.9), 2.0);
  // A triangle wave: `cycle` 0, 0.5, 1, 1.5 gives 0, 0.5, 1, 0.5, so the motion turns round
  // instead of jumping back.
  const double tri = 1.0 - std::fabs(cycle - 1.0);
  // Centres the swing on no shift. For 38 values the extremes are -18.5 and 18.5, which the
  // default rounding mode takes to the even -18 and 18. An empty `arr` would wrap `size() - 1`, so
  // it must not come here.
  const double offset = std::nearbyint((tri - 0.5) * static_cast<double>(arr.size() - 1));
  return rotate(arr, whole(offset));
}

std::vector<float> spark(std::span<const float> arr) {
  const size_t n = arr.size();
  std::vector<float> out(n);
  // A fixed shuffle that ignores the clock: with 38 values, outputs 0, 1, 2 take elements 0, 7,
  // 14, and output 6 wraps to element 4. Each element appears exactly once only while n is not a
  // multiple of 7; with 14 values just elements 0 and 7 would be used.
  for (size_t i = 0; i < n; ++i) out[i] = arr[(i * 7) % n];
  return out;
}

}  // namespace

std::string normalize_spread_word(std::string_view spread) {
  if (spread.empty()) return "ltr";
  std::string word = lower(trim(spread));
  // Only hyphens are replaced: "Center-Out" becomes "center_out", but "center out" keeps its space
  // and matches no known word.
  std::replace(word.begin(), word.end(), '-', '_');
  return word;
}

SpreadFamily spread_family(std::string_view word) {
  // Built once on the first call and only read afterwards, so threads can share it. The match is
  // exact, which is why words have to be normalised first.
  static const std::array<std::pair<std::string_view, SpreadFamily>, 27> kWords{{
      {"", SpreadFamily::forward},           {"ltr", SpreadFamily::forward},
      {"forward", SpreadFamily::forward},    {"left_to_right", SpreadFamily::forward},
      {"reverse", SpreadFamily::reverse},    {"right_to_left", SpreadFamily::reverse},
      {"rtl", SpreadFamily::reverse},        {"center_out", SpreadFamily::center_out},
      {"outward", SpreadFamily::center_out}, {"center_to_edges", SpreadFamily::center_out},
      {"bloom", SpreadFamily::center_out},   {"edge_in", SpreadFamily::edge_in},
      {"edges_to_center", SpreadFamily::edge_in}, {"gather", SpreadFamily::edge_in},
      {"inward", SpreadFamily::edge_in},     {"mirror", SpreadFamily::mirror},
      {"dual", SpreadFamily::mirror},        {"pingpong", SpreadFamily::pingpong},
      {"bounce", SpreadFamily::pingpong},    {"opposite", SpreadFamily::split},
      {"split_roll", SpreadFamily::split},   {"split", SpreadFamily::split},
      {"spark", SpreadFamily::spark},        {"scatter", SpreadFamily::spark},
  }};
  for (const auto& [known, family] : kWords) {
    if (known == word) return family;
  }
  return SpreadFamily::unknown;
}

std::vector<float> apply_music_spread(std::span<const float> shape, std::string_view spread, double phase,
                                      double env, double beat_strength) {
  std::vector<float> arr(shape.begin(), shape.end());
  // The helpers below divide by the size or subtract 1 from it, so they rely on this early return.
  if (arr.size() <= 1) return arr;
  switch (spread_family(normalize_spread_word(spread))) {
    case SpreadFamily::reverse:
      std::reverse(arr.begin(), arr.end());
      return arr;
    case SpreadFamily::center_out:
      return to_floats(folded(arr, false));
    case SpreadFamily::edge_in:
      return to_floats(folded(arr, true));
    case SpreadFamily::mirror: {
      const std::vector<double> center = folded(arr, false);
      const std::vector<double> edge = folded(arr, true);
      std::vector<float> out(arr.size());
      for (size_t i = 0; i < out.size(); ++i) {
        // The weights add up to 1. A shape that is 1 at its first value and 0 at its last gives
        // 0.62 in the middle of an odd-length strip and 0.38 at both ends.
        out[i] = static_cast<float>(std::clamp(0.62 * center[i] + 0.38 * edge[i], 0.0, 1.0));
      }
      return out;
    }
    case SpreadFamily::split:
      return split_roll(arr, phase, env, beat_strength);
    case SpreadFamily::pingpong:
      return pingpong(arr, phase, env, beat_strength);
    case SpreadFamily::spark:
      return spark(arr);
    case SpreadFamily::forward:
    case SpreadFamily::unknown:
      break;
  }
  return arr;
}

std::vector<float> music_spread_position(std::span<const float> pos, std::string_view spread) {
  std::vector<float> out(pos.begin(), pos.end());
  // Looked up once, before the loop, because the family is the same for all positions.
  const SpreadFamily family = spread_family(normalize_spread_word(spread));
  for (float& p : out) {
    switch (family) {
      case SpreadFamily::reverse:
        p = 1.0f - p;
        break;
      case SpreadFamily::center_out:
        // Matches the folded shape: the middle pixel shows the first shape value and also gets
        // colour position 0, the ends get 1.
        p = std::clamp(std::fabs(p - 0.5f) * 2.0f, 0.0f, 1.0f);
        break;
      case SpreadFamily::edge_in:
        p = std::clamp(1.0f - std::fabs(p - 0.5f) * 2.0f, 0.0f, 1.0f);
        break;
      case SpreadFamily::mirror:
        p = std::clamp(std::min(p, 1.0f - p) * 2.0f, 0.0f, 1.0f);
        break;
      case SpreadFamily::split:
        // Both halves run toward the middle: 0, 0.25, 0.5, 0.75, 1 map to 0, 0.5, 1, 0.5, 0.
        p = p < 0.5f ? p * 2.0f : (1.0f - p) * 2.0f;
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace brilvane
