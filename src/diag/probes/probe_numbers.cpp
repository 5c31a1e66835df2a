#include "diag/probes/probe_numbers.h"

#include <array>
#include <cstdio>

namespace brilvane {

std::string general_format(double value) {
  std::array<char, 64> text{};
  const int length = std::snprintf(text.data(), text.size(), "%g", value);
  return length > 0 ? std::string(text.data(), static_cast<size_t>(length)) : std::string();
}

}  // namespace brilvane
