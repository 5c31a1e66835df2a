// The settings document's text: whatever reads, strictly or salvaging its bad values, writes back
// as text that reads as the same document. Reading never fails except by giving none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "utils/json_text.h"

namespace {

void check_round_trip(const std::optional<brilvane::Json>& document) {
  if (!document) return;
  const std::string written = brilvane::dump_json_text(*document, "\r\n");
  const auto again = brilvane::parse_json_text(written);
  if (!again || brilvane::dump_json_text(*again, "\r\n") != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto strict = brilvane::parse_json_text(text);
  const auto salvaged = brilvane::parse_json_text_salvaging(text);
  // What reads strictly reads the same when salvaging: only bad values are treated otherwise.
  if (strict && (!salvaged || brilvane::dump_json_text(*strict) != brilvane::dump_json_text(*salvaged))) std::abort();
  check_round_trip(salvaged);
  return 0;
}
