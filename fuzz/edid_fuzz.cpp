// A monitor's EDID block as the display reports it: every reader gives a value, never an error.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/edid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> edid(data, size);
  (void)brilvane::edid_size(edid);
  (void)brilvane::edid_monitor_name(edid);
  (void)brilvane::edid_product_code(edid);
  return 0;
}
