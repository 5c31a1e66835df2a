#pragma once
// Minimal stand-in; replaced by the real module.
// Samples the screen edges into the 38 logical pixels; the stand-in only keeps its settings.
#include <optional>

namespace brilvane {

class Ambient38Mapper {
 public:
  explicit Ambient38Mapper(double edge_ratio = 0.1, double expand_factor = 3.0,
                           std::optional<double> sample_percent = std::nullopt);
  void set_sampling(std::optional<double> edge_ratio, std::optional<double> expand_factor,
                    std::optional<double> sample_percent);

 private:
  double edge_ratio_ = 0.1;
  double expand_factor_ = 3.0;
  std::optional<double> sample_percent_;
};

}  // namespace brilvane
