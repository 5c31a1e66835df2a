#pragma once
// Reduction of a full-resolution desktop image to the sampler's small frame, and the edge mask.
// Pure functions; the sampler caches the index vectors per source size.
#include <cstdint>
#include <vector>

#include "models/frames.h"
#include "platform/screen_capture.h"

namespace brilvane {

// `count` indices evenly spaced from 0 to source - 1 (both ends included), rounded down.
// count 1 or source 1 gives all zeros. Requires source >= 1 and count >= 1.
std::vector<int32_t> reduction_indices(int source, int count);

// Nearest-sample gather: output pixel (i, j) is source pixel (y_idx[i], x_idx[j]) as red, green,
// blue. The indices must lie inside the image.
ScreenFrame gather_frame(const ImageView& image, const std::vector<int32_t>& y_idx,
                         const std::vector<int32_t>& x_idx);

// Width of the kept border band: max(1, floor(min(height, width) * edge_ratio)).
int edge_band(int height, int width, double edge_ratio);

// A copy of `frame` in which every pixel outside the border band is black.
ScreenFrame edge_mask(const ScreenFrame& frame, double edge_ratio);

}  // namespace brilvane
