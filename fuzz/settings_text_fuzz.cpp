// The settings document's text: whatever reads, writes back as text that reads as the same
// document. Reading never fails except by giving none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "utils/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto document = brilvane::parse_json_text(text);
  if (!document) return 0;
  const std::string written = brilvane::dump_json_text(*document, "\r\n");
  const auto again = brilvane::parse_json_text(written);
  if (!again || brilvane::dump_json_text(*again, "\r\n") != written) std::abort();
  return 0;
}
