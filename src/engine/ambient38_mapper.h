#pragma once
// Turns a captured screen image into the 38 edge colours of the ambient controller, and spreads
// audio band levels over the same 38 logical pixels.
//
// Pixel order (counter-clockwise from the front): right edge bottom to top (7), top edge right to
// left (12), left edge top to bottom (7), bottom edge left to right (12).
//
// Thread use: sample_screen and sample_audio may run on one thread while set_sampling runs on
// another; each ratio is one atomic double and a sampling pass reads the sample ratio once.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "models/frames.h"

namespace brilvane {

class Ambient38Mapper {
 public:
  static constexpr int H_SEGMENTS = 12;
  static constexpr int V_SEGMENTS = 7;
  static constexpr int TOTAL_PIXELS = 2 * V_SEGMENTS + 2 * H_SEGMENTS;

  using AudioLevels = std::array<uint8_t, TOTAL_PIXELS>;
  using Mean = std::array<float, 3>;

  // Summed-area table of an RGB frame, kept only at the rows and columns the segments read:
  // entry (y, x, c) is the exact sum over rows 0..y and columns 0..x, both inclusive (no leading
  // zero row or column). Reading a row or column that was not kept is a programming error.
  class Integral {
   public:
    Integral(const ScreenFrame& frame, std::span<const int> rows, std::span<const int> columns);
    uint64_t at(int y, int x, int c) const {
      const size_t row = static_cast<size_t>(row_slot_[static_cast<size_t>(y)]);
      const size_t column = static_cast<size_t>(column_slot_[static_cast<size_t>(x)]);
      return sums_[(row * kept_columns_.size() + column) * 3 + static_cast<size_t>(c)];
    }

   private:
    std::vector<int32_t> row_slot_;     // per frame row: its slot in sums_, or -1
    std::vector<int32_t> column_slot_;  // per frame column: its slot within a kept row, or -1
    std::vector<int> kept_columns_;     // ascending
    std::vector<uint64_t> sums_;        // kept rows * kept columns * 3
  };

  // Presets edge ratio 0.1 and sample ratio 0.3, then applies set_sampling with the arguments.
  explicit Ambient38Mapper(std::optional<double> edge_ratio = 0.1, std::optional<double> expand_factor = 3.0,
                           std::optional<double> sample_percent = std::nullopt);

  // Edge ratio clamped to 0.02..0.4; a sample percentage wins over an expansion factor; the
  // sample ratio is clamped to 0.02..0.8. NaN takes the upper bound of its clamp.
  void set_sampling(std::optional<double> edge_ratio = std::nullopt,
                    std::optional<double> expand_factor = std::nullopt,
                    std::optional<double> sample_percent = std::nullopt);

  double edge_ratio() const { return edge_ratio_.load(); }
  double sample_ratio() const { return sample_ratio_.load(); }

  // 38 mean colours of the edge bands. A frame with height or width below 2, or whose pixel
  // buffer does not match its size, gives 38 black pixels.
  LedFrame sample_screen(const ScreenFrame& frame) const;

  // 38 levels interpolated linearly from the band levels (0..1 maps to 0..255); no input gives
  // 38 zeros. A NaN level gives 0.
  static AudioLevels sample_audio(std::span<const float> fft_data);

  // count + 1 boundaries evenly splitting max(1, length).
  static std::vector<int32_t> _bounds(int length, int count);
  // Per-channel mean over columns x0..x1-1 and rows y0..y1-1; an empty rectangle gives 0.
  static Mean _rect_mean(const Integral& integral, int x0, int y0, int x1, int y1);

 private:
  std::atomic<double> edge_ratio_{0.1};
  std::atomic<double> sample_ratio_{0.3};
};

}  // namespace brilvane
