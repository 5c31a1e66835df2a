#include "engine/spectrum_bands.h"

// PocketFFT's Bluestein path (block lengths with large prime factors) trips a false
// may-be-uninitialised warning from GCC once inlined here; the whole file is its instantiation point.
#pragma GCC diagnostic push
#if !defined(__clang__)  // clang has no such warning, and warns of the unknown name
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <gemmi/third_party/pocketfft_hdronly.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace brilvane {

void spectrum_band_values(const std::vector<float>& mono, const std::string& mode, std::vector<float>& values) {
  const size_t bands = values.size();
  std::fill(values.begin(), values.end(), 0.0f);
  if (mono.empty() || bands == 0) return;
  const size_t bins = mono.size() / 2 + 1;
  std::vector<std::complex<float>> spectrum(bins);
  pocketfft::r2c<float>({mono.size()}, {sizeof(float)}, {sizeof(std::complex<float>)}, 0, pocketfft::FORWARD,
                        mono.data(), spectrum.data(), 1.0f);
  const size_t base = bins / bands;
  const size_t larger = bins % bands;
  size_t bin = 0;
  const bool peak_mode = mode == "peak";
  for (size_t band = 0; band < bands; ++band) {
    const size_t size = base + (band < larger ? 1 : 0);
    if (size == 0) continue;
    float combined = 0.0f;
    for (size_t i = 0; i < size; ++i, ++bin) {
      const float magnitude = std::abs(spectrum[bin]);
      combined = peak_mode ? std::max(combined, magnitude) : combined + magnitude;
    }
    if (!peak_mode) {
      combined /= static_cast<float>(size);
      if (mode == "mean") combined = std::sqrt(combined);
    }
    values[band] = std::log1p(combined);
  }
}

}  // namespace brilvane

#pragma GCC diagnostic pop
