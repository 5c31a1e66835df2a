// Minimal stand-in; replaced by the real module.
#include "engine/ambient38_mapper.h"

namespace brilvane {

Ambient38Mapper::Ambient38Mapper(double edge_ratio, double expand_factor, std::optional<double> sample_percent) {
  set_sampling(edge_ratio, expand_factor, sample_percent);
}

void Ambient38Mapper::set_sampling(std::optional<double> edge_ratio, std::optional<double> expand_factor,
                                   std::optional<double> sample_percent) {
  if (edge_ratio) edge_ratio_ = *edge_ratio;
  if (expand_factor) expand_factor_ = *expand_factor;
  if (sample_percent) sample_percent_ = sample_percent;
}

}  // namespace brilvane
