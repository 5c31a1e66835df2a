#pragma once
// The analysis of an assembled diagnostic report, in the order the report needs it: the coverage
// grade, the root cause, the findings (which read both) and the recommendations (made from the
// findings). Any thread; the report belongs to the caller.
#include "utils/json_convert.h"

namespace brilvane {

// Appends "confidence_summary", "root_cause_summary", "findings" and "recommendations" to
// `report`, whose "diagnostics" (isolation conclusions included) and "runtime" are complete; each
// step reads the report as the steps before it left it. A set value of the wrong kind throws
// std::invalid_argument; the keys stored until then stay.
void add_report_analysis(Json& report);

}  // namespace brilvane
