#pragma once
// Diagnostic reports for the analysis tests: small ones built from values at dotted paths, and the
// whole-report fixtures kept in tests/diag/fixtures.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane::test {

// Sets `value` at the dotted `path` ("diagnostics.live_trace.line_count") of `report`, creating the
// missing levels as objects.
void set_at_path(Json& report, std::string_view path, Json value);

// Values at dotted paths.
using PathValues = std::initializer_list<std::pair<std::string_view, Json>>;

// A report that holds only the given values, each at its dotted path.
Json report_with(PathValues values);

// `report` with the given values set at their dotted paths.
Json with_values(Json report, PathValues values);

// tests/diag/fixtures/<name>.json. A fixture that names another under "based_on" is that fixture
// with every value of its "changes" object set at its dotted path, so it shows only how it differs.
Json load_report_fixture(std::string_view name);

// The findings of `findings` whose area is `area`, in order.
Json findings_in_area(const Json& findings, std::string_view area);

// The areas of `findings`, in order.
std::vector<std::string> areas_of(const Json& findings);

// The analysis in the order the report assembly runs it: confidence summary, root cause, findings
// (which read the two before), recommendations (from the findings).
void add_analysis(Json& report);

}  // namespace brilvane::test
