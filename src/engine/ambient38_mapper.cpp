#include "engine/ambient38_mapper.h"

#include <algorithm>
#include <cmath>

#include "engine/unit_interpolation.h"
#include "utils/json_convert.h"

namespace brilvane {

namespace {

// Nearest integer, halves to the even neighbour (the default floating-point rounding mode).
uint8_t to_level(float value) {
  if (std::isnan(value)) return 0;
  const float rounded = std::nearbyint(value);
  return static_cast<uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
}

// Column sums of 8-bit values stay exact in 32 bits up to this many rows, and in 16 bits for
// blocks of this many rows.
constexpr int kMaxRowsFor32BitSums = static_cast<int>(UINT32_MAX / 255);
constexpr int kRowsPer16BitBlock = static_cast<int>(UINT16_MAX / 255);

// Adds one row of 8-bit values to 16-bit lanes: the bulk of the work, so it is vectorised, and
// built once more for AVX2, which twice as wide vectors serve where the processor has them.
// GCC at -O2 leaves a loop of unknown length scalar unless told to weigh its cost in full; clang
// vectorises it as it is and has no such attribute.
#if __has_cpp_attribute(gnu::optimize)
#define BRILVANE_VECTORISED gnu::optimize("vect-cost-model=dynamic")
#else
#define BRILVANE_VECTORISED
#endif
[[gnu::always_inline]] inline void add_row_body(uint16_t* lanes, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i) lanes[i] = static_cast<uint16_t>(lanes[i] + src[i]);
}
[[BRILVANE_VECTORISED]] void add_row_portable(uint16_t* lanes, const uint8_t* src, size_t count) {
  add_row_body(lanes, src, count);
}
[[gnu::target("avx2"), BRILVANE_VECTORISED]] void add_row_avx2(uint16_t* lanes, const uint8_t* src, size_t count) {
  add_row_body(lanes, src, count);
}
#undef BRILVANE_VECTORISED
// Chosen at the first call rather than by the loader (a loader-time chooser runs before the
// sanitizer runtimes exist and crashes their builds).
void add_row(uint16_t* lanes, const uint8_t* src, size_t count) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  (avx2 ? add_row_avx2 : add_row_portable)(lanes, src, count);
}

// Running column sums over the rows (in 16-bit blocks folded into the wider sums before they could
// overflow); where a kept row is reached they are summed along the row up to each kept column.
template <typename ColumnSum>
void accumulate(const ScreenFrame& frame, const std::vector<int32_t>& row_slot, std::span<const int> kept_columns,
                std::vector<uint64_t>& sums) {
  const size_t row_values = static_cast<size_t>(frame.width) * 3;
  std::vector<ColumnSum> folded(row_values, 0);
  std::vector<uint16_t> block(row_values, 0);
  int rows_in_block = 0;
  for (int y = 0; y < frame.height; ++y) {
    if (rows_in_block == kRowsPer16BitBlock) {
      for (size_t i = 0; i < row_values; ++i) folded[i] += block[i];
      std::fill(block.begin(), block.end(), 0);
      rows_in_block = 0;
    }
    add_row(block.data(), frame.rgb.data() + static_cast<size_t>(y) * row_values, row_values);
    ++rows_in_block;
    const int slot = row_slot[static_cast<size_t>(y)];
    if (slot < 0) continue;
    uint64_t* out = sums.data() + static_cast<size_t>(slot) * kept_columns.size() * 3;
    uint64_t running[3] = {0, 0, 0};
    size_t x = 0;
    for (const int column : kept_columns) {
      for (; x <= static_cast<size_t>(column) * 3; x += 3)
        for (size_t c = 0; c < 3; ++c) running[c] += uint64_t{folded[x + c]} + block[x + c];
      for (size_t c = 0; c < 3; ++c) *out++ = running[c];
    }
  }
}

// The distinct indices of `wanted` that lie in 0..limit-1, ascending, and each one's slot.
std::vector<int> kept_indices(std::span<const int> wanted, int limit, std::vector<int32_t>& slot_of) {
  slot_of.assign(static_cast<size_t>(limit), -1);
  std::vector<int> kept;
  for (int index : wanted)
    if (index >= 0 && index < limit) kept.push_back(index);
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  for (size_t i = 0; i < kept.size(); ++i) slot_of[static_cast<size_t>(kept[i])] = static_cast<int32_t>(i);
  return kept;
}

}  // namespace

Ambient38Mapper::Ambient38Mapper(std::optional<double> edge_ratio, std::optional<double> expand_factor,
                                 std::optional<double> sample_percent) {
  set_sampling(edge_ratio, expand_factor, sample_percent);
}

void Ambient38Mapper::set_sampling(std::optional<double> edge_ratio, std::optional<double> expand_factor,
                                   std::optional<double> sample_percent) {
  if (edge_ratio) edge_ratio_.store(clamp_value(*edge_ratio, 0.02, 0.4));
  if (sample_percent) {
    sample_ratio_.store(clamp_value(*sample_percent / 100.0, 0.02, 0.8));
    return;
  }
  if (!expand_factor) return;
  const double factor = clamp_value(*expand_factor, 1.0, 6.0);
  sample_ratio_.store(clamp_value(edge_ratio_.load() * factor, 0.02, 0.8));
}

std::vector<int32_t> Ambient38Mapper::_bounds(int length, int count) {
  const int span = std::max(1, length);
  std::vector<int32_t> bounds(static_cast<size_t>(count) + 1);
  const double step = static_cast<double>(span) / static_cast<double>(count);
  for (int i = 0; i < count; ++i) bounds[static_cast<size_t>(i)] = static_cast<int32_t>(std::floor(i * step));
  bounds[static_cast<size_t>(count)] = span;
  return bounds;
}

Ambient38Mapper::Integral::Integral(const ScreenFrame& frame, std::span<const int> rows,
                                    std::span<const int> columns) {
  const std::vector<int> kept_rows = kept_indices(rows, frame.height, row_slot_);
  kept_columns_ = kept_indices(columns, frame.width, column_slot_);
  sums_.resize(kept_rows.size() * kept_columns_.size() * 3);
  if (frame.height <= kMaxRowsFor32BitSums)
    accumulate<uint32_t>(frame, row_slot_, kept_columns_, sums_);
  else
    accumulate<uint64_t>(frame, row_slot_, kept_columns_, sums_);
}

Ambient38Mapper::Mean Ambient38Mapper::_rect_mean(const Integral& integral, int x0, int y0, int x1, int y1) {
  Mean mean{0.0f, 0.0f, 0.0f};
  if (x1 == x0 || y1 == y0) return mean;
  const int area = std::max(1, (x1 - x0) * (y1 - y0));
  for (int c = 0; c < 3; ++c) {
    float sum = static_cast<float>(integral.at(y1 - 1, x1 - 1, c));
    if (x0 > 0) sum = static_cast<float>(static_cast<double>(sum) - static_cast<double>(integral.at(y1 - 1, x0 - 1, c)));
    if (y0 > 0) sum = static_cast<float>(static_cast<double>(sum) - static_cast<double>(integral.at(y0 - 1, x1 - 1, c)));
    if (x0 > 0 && y0 > 0)
      sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(integral.at(y0 - 1, x0 - 1, c)));
    mean[static_cast<size_t>(c)] = sum / static_cast<float>(area);
  }
  return mean;
}

LedFrame Ambient38Mapper::sample_screen(const ScreenFrame& frame) const {
  LedFrame out(TOTAL_PIXELS);
  const int h = frame.height;
  const int w = frame.width;
  if (h <= 1 || w <= 1 || frame.rgb.size() != static_cast<size_t>(h) * static_cast<size_t>(w) * 3) return out;

  const double ratio = sample_ratio_.load();
  const int edge_w = std::max(1, static_cast<int>(std::nearbyint(w * ratio)));
  const int edge_h = std::max(1, static_cast<int>(std::nearbyint(h * ratio)));
  const auto x_bounds = _bounds(w, H_SEGMENTS);
  const auto y_bounds = _bounds(h, V_SEGMENTS);
  // The last row and column of every band and segment, and the one before each (the table
  // entries that the box sums read).
  std::vector<int> rows{edge_h - 1, h - edge_h - 1, h - 1};
  for (size_t s = 1; s < y_bounds.size(); ++s) {
    rows.push_back(y_bounds[s] - 1);
    rows.push_back(y_bounds[s - 1] - 1);
  }
  std::vector<int> columns{edge_w - 1, w - edge_w - 1, w - 1};
  for (size_t s = 1; s < x_bounds.size(); ++s) {
    columns.push_back(x_bounds[s] - 1);
    columns.push_back(x_bounds[s - 1] - 1);
  }
  const Integral table(frame, rows, columns);

  size_t index = 0;
  auto put = [&](int x0, int y0, int x1, int y1) {
    const Mean mean = _rect_mean(table, x0, y0, x1, y1);
    out[index++] = Rgb{to_level(mean[0]), to_level(mean[1]), to_level(mean[2])};
  };
  for (int s = V_SEGMENTS - 1; s >= 0; --s) put(w - edge_w, y_bounds[s], w, y_bounds[s + 1]);
  for (int s = H_SEGMENTS - 1; s >= 0; --s) put(x_bounds[s], 0, x_bounds[s + 1], edge_h);
  for (int s = 0; s < V_SEGMENTS; ++s) put(0, y_bounds[s], edge_w, y_bounds[s + 1]);
  for (int s = 0; s < H_SEGMENTS; ++s) put(x_bounds[s], h - edge_h, x_bounds[s + 1], h);
  return out;
}

Ambient38Mapper::AudioLevels Ambient38Mapper::sample_audio(std::span<const float> fft_data) {
  AudioLevels levels{};
  if (fft_data.empty()) return levels;
  const std::vector<float> source = unit_positions(fft_data.size());
  const std::vector<float> target = unit_positions(TOTAL_PIXELS);
  for (size_t j = 0; j < target.size(); ++j) {
    const float value = static_cast<float>(interpolate(target[j], source, fft_data));
    levels[j] = to_level(value * 255.0f);
  }
  return levels;
}

}  // namespace brilvane
