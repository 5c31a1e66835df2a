#include "platform/edid.h"

#include <charconv>
#include <cmath>

namespace brilvane {

double round_to_tenth(double value) {
  // Through the decimal text, as the sizes are shown: the exact value rounded to one decimal.
  // to_chars and from_chars never follow the locale (printf would write a comma in German).
  if (!std::isfinite(value)) return value;
  char text[340];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
  double rounded = value;
  std::from_chars(text, written.ptr, rounded);
  return rounded;
}

EdidSize edid_size(std::span<const uint8_t> edid) {
  if (edid.size() < 23) return {};
  const int w_cm = edid[21];
  const int h_cm = edid[22];
  if (w_cm == 0 || h_cm == 0) return {};
  EdidSize size{w_cm * 10, h_cm * 10, 0.0};
  const double w_in = size.size_mm_w / 25.4;
  const double h_in = size.size_mm_h / 25.4;
  size.diag_inch = round_to_tenth(std::sqrt(w_in * w_in + h_in * h_in));
  return size;
}

std::string edid_monitor_name(std::span<const uint8_t> edid) {
  // Four 18-byte descriptors from byte 54; a display descriptor starts with 0, 0, 0, tag.
  for (size_t start = 54; start + 18 <= edid.size() && start < 126; start += 18) {
    const auto d = edid.subspan(start, 18);
    if (d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 0xFC) continue;
    std::string name;
    for (size_t i = 5; i < 18 && d[i] != 0x0A; ++i)
      if (d[i] >= 0x20 && d[i] < 0x7F) name += static_cast<char>(d[i]);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
  }
  return {};
}

std::string edid_product_code(std::span<const uint8_t> edid) {
  if (edid.size() < 12) return {};
  const unsigned id = (static_cast<unsigned>(edid[8]) << 8) | edid[9];
  std::string code;
  for (int shift : {10, 5, 0}) {
    const unsigned letter = (id >> shift) & 0x1F;
    if (letter < 1 || letter > 26) return {};
    code += static_cast<char>('A' + letter - 1);
  }
  char product[8];
  std::snprintf(product, sizeof product, "%02X%02X", edid[11], edid[10]);
  return code + product;
}

}  // namespace brilvane
