/*
 * Shrinks a captured image to a small RGB frame by picking single source pixels, and blackens the
 * inside of such a frame. Index vectors from reduction_indices, one per axis, tell gather_frame
 * which rows and columns to take; edge_mask gets its band width from edge_band. No state is kept
 * between calls.
 */
#include "engine/frame_reduction.h"

#include <algorithm>
#include <cmath>

namespace brilvane {

std::vector<int32_t> reduction_indices(int source, int count) {
  std::vector<int32_t> indices(static_cast<size_t>(std::max(count, 0)), 0);
  if (count <= 1 || source <= 1) return indices;
  // With source 8 and count 4 the step is 7/3, so the indices become 0, 2, 4 and 7.
  const double step = static_cast<double>(source - 1) / static_cast<double>(count - 1);
  for (int k = 0; k + 1 < count; ++k) indices[static_cast<size_t>(k)] = static_cast<int32_t>(std::floor(k * step));
  // Set directly, because floating-point rounding could leave the last product just under source -
  // 1 and floor it one too low.
  indices.back() = source - 1;
  return indices;
}

ScreenFrame gather_frame(const ImageView& image, const std::vector<int32_t>& y_idx,
                         const std::vector<int32_t>& x_idx) {
  const bool bgrx = image.layout == PixelLayout::bgrx32;
  const size_t pixel_bytes = bgrx ? 4 : 3;
  const size_t red = bgrx ? 2 : 0;
  const size_t blue = bgrx ? 0 : 2;
  ScreenFrame out{static_cast<int>(x_idx.size()), static_cast<int>(y_idx.size()), {}};
  out.rgb.resize(x_idx.size() * y_idx.size() * 3);
  std::vector<size_t> column_offsets(x_idx.size());
  for (size_t j = 0; j < x_idx.size(); ++j) column_offsets[j] = static_cast<size_t>(x_idx[j]) * pixel_bytes;
  uint8_t* dst = out.rgb.data();
  for (int32_t y : y_idx) {
    // Rows are stepped by row_bytes, not by width times pixel size, so padded rows are read
    // correctly.
    const uint8_t* row = image.data + static_cast<size_t>(y) * image.row_bytes;
    for (size_t offset : column_offsets) {
      const uint8_t* p = row + offset;
      dst[0] = p[red];
      dst[1] = p[1];
      dst[2] = p[blue];
      dst += 3;
    }
  }
  return out;
}

int edge_band(int height, int width, double edge_ratio) {
  const double band = static_cast<double>(std::min(height, width)) * edge_ratio;
  // A 160x90 frame at ratio 0.15 gives 13.5, cut to 13. A ratio above 1 stops at the shorter side.
  return std::max(1, static_cast<int>(std::clamp(band, 0.0, static_cast<double>(std::min(height, width)))));
}

ScreenFrame edge_mask(const ScreenFrame& frame, double edge_ratio) {
  ScreenFrame out{frame.width, frame.height, std::vector<uint8_t>(frame.rgb.size(), 0)};
  if (frame.empty()) return out;
  const int band = edge_band(frame.height, frame.width, edge_ratio);
  const size_t row_bytes = static_cast<size_t>(frame.width) * 3;
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* src = frame.rgb.data() + static_cast<size_t>(y) * row_bytes;
    uint8_t* dst = out.rgb.data() + static_cast<size_t>(y) * row_bytes;
    if (y < band || y >= frame.height - band) {
      std::copy(src, src + row_bytes, dst);
      continue;
    }
    const size_t left = static_cast<size_t>(std::min(band, frame.width)) * 3;
    // With width 10 and band 3, bytes 0-8 and 21-29 are kept. In a narrow frame the two spans may
    // overlap, which only writes the same bytes twice.
    const size_t right_start = static_cast<size_t>(std::max(frame.width - band, 0)) * 3;
    std::copy(src, src + left, dst);
    std::copy(src + right_start, src + row_bytes, dst + right_start);
  }
  return out;
}

}  // namespace brilvane
