#pragma once
// One graded finding of the findings build: the record {"severity", "area", "title", "detail",
// "action"} in this key order. Internal to the findings build.
#include <string>
#include <string_view>

#include "utils/json_convert.h"

namespace brilvane {

// A new finding record.
Json make_finding(std::string_view severity, std::string_view area, std::string_view title, std::string detail,
                  std::string_view action);

}  // namespace brilvane
