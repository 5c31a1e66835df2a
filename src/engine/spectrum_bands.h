#pragma once
// The band values of one mono block: the unscaled magnitudes of its real DFT (no window), split into
// values.size() contiguous groups of bins, lowest first — with L bins and B bands the first L mod B
// groups hold one bin more, and groups beyond L stay 0 — each group combined by the average mode
// ("peak": the largest magnitude; "mean": the square root of the mean; otherwise the mean) and then
// compressed to ln(1 + v).
#include <string>
#include <vector>

namespace brilvane {

void spectrum_band_values(const std::vector<float>& mono, const std::string& average_mode, std::vector<float>& values);

}  // namespace brilvane
