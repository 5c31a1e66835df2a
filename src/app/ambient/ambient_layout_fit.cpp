/*
 * Brings LED frames and level arrays to a wanted pixel count, by cutting and padding or by linear
 * resampling. Both resampling overloads end in resample_rows, which puts source and target rows on
 * a shared 0..1 axis and interpolates each channel on its own. The layout map first fits its input
 * to 38 pixels; below four edges it then squeezes them onto 26 and pads with dark pixels back to
 * 38.
 */
#include "app/ambient/ambient_layout_fit.h"

#include <algorithm>

#include "app/ambient/ambient_gamma.h"

namespace brilvane {
namespace {

// Evenly spaced positions from 0.0 to 1.0 inclusive, held as 32-bit floats with the last one
// exactly 1.0, so both ends of source and target line up.
std::vector<float> unit_positions(int count) {
  std::vector<float> positions(static_cast<size_t>(count), 0.0f);
  // One row would divide by zero below, and an empty vector has no back(). A single row stays at
  // 0.0, so a one-row target reads the first source row.
  if (count < 2) return positions;
  const double step = 1.0 / static_cast<double>(count - 1);
  for (int i = 0; i < count; ++i) positions[static_cast<size_t>(i)] = static_cast<float>(i * step);
  positions.back() = 1.0f;
  return positions;
}

// Piecewise-linear interpolation of `values` (at `sources`) at `at`, in double precision.
double interpolate(std::span<const float> sources, std::span<const double> values, double at) {
  // These two end checks also bound the scan below: past them, `at` lies strictly between the
  // first and last source, so j + 1 never runs off the end. A single source row is answered here
  // too.
  if (at <= sources.front()) return values.front();
  if (at >= sources.back()) return values.back();
  size_t j = 0;
  while (sources[j + 1] <= at) ++j;
  if (at == sources[j]) return values[j];
  // Sources 0, 0.5, 1 with values 0, 100, 200 read at 0.25 stop at j = 0, give slope 200 and
  // return 50.
  const double slope = (values[j + 1] - values[j]) / (static_cast<double>(sources[j + 1]) - sources[j]);
  return slope * (at - sources[j]) + values[j];
}

// Resamples each of `channels` interleaved channels of `source` (rows × channels) to `target`
// rows. Frames hold their interpolated values as 32-bit floats before rounding; level arrays do not.
std::vector<uint8_t> resample_rows(std::span<const uint8_t> source, size_t channels, int target, bool as_float) {
  const size_t rows = source.size() / channels;
  std::vector<uint8_t> out(static_cast<size_t>(target) * channels, 0);
  // An empty source gives all zeros; interpolate needs at least one row to read.
  if (rows == 0) return out;
  if (rows == static_cast<size_t>(target)) return {source.begin(), source.end()};
  const std::vector<float> sources = unit_positions(static_cast<int>(rows));
  const std::vector<float> targets = unit_positions(target);
  std::vector<double> values(rows);
  for (size_t c = 0; c < channels; ++c) {
    for (size_t j = 0; j < rows; ++j) values[j] = source[j * channels + c];
    for (size_t k = 0; k < static_cast<size_t>(target); ++k) {
      const double v = interpolate(sources, values, targets[k]);
      // Narrowing to 32 bits can move a value onto or off an exact .5 tie, so the same input may
      // round differently as a frame and as levels.
      out[k * channels + c] = round_to_channel(as_float ? static_cast<double>(static_cast<float>(v)) : v);
    }
  }
  return out;
}

std::span<const uint8_t> flat_view(const LedFrame& frame) {
  static_assert(sizeof(Rgb) == 3, "Rgb must be three packed bytes");
  // The view borrows the frame's storage, so the frame must outlive it and must not be resized
  // meanwhile.
  return {reinterpret_cast<const uint8_t*>(frame.data()), frame.size() * 3};
}

}  // namespace

AmbientLayoutFit::AmbientLayoutFit(std::function<int()> edge_count) : edge_count_(std::move(edge_count)) {}

LedFrame AmbientLayoutFit::_fit_frame(LedFrame frame, int total_leds) {
  // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
  // size.
  frame.resize(static_cast<size_t>(std::max(total_leds, 0)), Rgb{});
  return frame;
}

LevelArray AmbientLayoutFit::_fit_levels(std::span<const uint8_t> levels, int total_leds) {
  const size_t count = static_cast<size_t>(std::max(total_leds, 0));
  LevelArray out(levels.begin(), levels.begin() + static_cast<ptrdiff_t>(std::min(levels.size(), count)));
  out.resize(count, 0);
  return out;
}

LedFrame AmbientLayoutFit::_resample_ambient_buffer(const LedFrame& buffer, int target_count) {
  const int target = std::max(target_count, 0);
  const std::vector<uint8_t> flat = resample_rows(flat_view(buffer), 3, target, true);
  LedFrame out(static_cast<size_t>(target));
  for (size_t i = 0; i < out.size(); ++i) out[i] = Rgb{flat[3 * i], flat[3 * i + 1], flat[3 * i + 2]};
  return out;
}

LevelArray AmbientLayoutFit::_resample_ambient_buffer(std::span<const uint8_t> levels, int target_count) {
  return resample_rows(levels, 1, std::max(target_count, 0), false);
}

// With no edge-count source set, the frame is treated as four-edged; calling an empty
// std::function would throw.
bool AmbientLayoutFit::three_edges() const { return edge_count_ && edge_count_() < 4; }

LedFrame AmbientLayoutFit::map_ambient_buffer_for_current_layout(LedFrame buffer) const {
  LedFrame full = _fit_frame(std::move(buffer), AMBIENT_TOTAL_PIXELS);
  if (!three_edges()) return full;
  // Target row 1 of 26 sits at 1/25 = 0.04, which is 1.48 steps along the 38 source rows, so it
  // mixes 52% of row 1 with 48% of row 2.
  LedFrame mapped = _resample_ambient_buffer(full, THREE_EDGE_ACTIVE_PIXELS);
  mapped.resize(AMBIENT_TOTAL_PIXELS, Rgb{});
  return mapped;
}

LevelArray AmbientLayoutFit::map_ambient_buffer_for_current_layout(std::span<const uint8_t> levels) const {
  LevelArray full = _fit_levels(levels, AMBIENT_TOTAL_PIXELS);
  if (!three_edges()) return full;
  LevelArray mapped = _resample_ambient_buffer(full, THREE_EDGE_ACTIVE_PIXELS);
  mapped.resize(AMBIENT_TOTAL_PIXELS, 0);
  return mapped;
}

}  // namespace brilvane
