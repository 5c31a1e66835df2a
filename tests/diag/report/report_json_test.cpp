// The report writer: what it repairs before a file is written, and the JSON text it writes.
#include "diag/report/report_json.h"

#include <gtest/gtest.h>

#include <limits>

#include "utils/json_text.h"
#include "utils/text_file.h"

namespace brilvane {
namespace {

// The repair gives one U+FFFD (ef bf bd) for each stray byte but one for a whole cut-off
// character: ff fe comes out as two marks, e4 b8, the first two bytes of a three-byte character,
// as one. Keys are repaired like values, so the record is found under its repaired key.
TEST(ReportJson, InvalidUtf8AndNonFiniteNumbersNeverReachTheFile) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Json report = {{"name", "Strip \xff\xfe end"},
                       {"bad key \xc3", {{"p95_ms", nan}, {"max_ms", -inf}, {"avg_ms", 2.5}}},
                       {"lines", {"ok 中文", "cut \xe4\xb8"}},
                       {"count", 3}};
  const Json fit = report_fit_for_file(report);
  EXPECT_EQ(fit["name"], "Strip \xef\xbf\xbd\xef\xbf\xbd end");
  const Json& record = fit["bad key \xef\xbf\xbd"];
  EXPECT_TRUE(record["p95_ms"].is_null());
  EXPECT_TRUE(record["max_ms"].is_null());
  EXPECT_EQ(record["avg_ms"], 2.5);
  EXPECT_EQ(fit["lines"][0], "ok 中文");
  EXPECT_EQ(fit["lines"][1], "cut \xef\xbf\xbd");
  EXPECT_EQ(fit["count"], 3);

  const std::string text = report_json_text(fit);
  EXPECT_TRUE(is_valid_utf8(text));
  EXPECT_EQ(text.find("NaN"), std::string::npos);
  EXPECT_EQ(text.find("Infinity"), std::string::npos);
  // Compared with the repaired report, since the original could not match: NaN and the infinity
  // are null by now.
  const auto parsed = parse_json_text(text);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, fit);
}

TEST(ReportJson, IndentedTwoSpacesWithKeysInOrderAndNonAsciiAsItIs) {
  // Key z stands before a, so a sorting writer would fail here. 60.0 keeps its fraction, empty
  // containers stay on one line, and no newline ends the text.
  const Json report = {{"z", 60.0},
                       {"a", {{"empty", Json::object()}, {"list", Json::array()}}},
                       {"text", "异常 \"quoted\""},
                       {"tiny", 1e-05}};
  EXPECT_EQ(report_json_text(report),
            "{\n"
            "  \"z\": 60.0,\n"
            "  \"a\": {\n"
            "    \"empty\": {},\n"
            "    \"list\": []\n"
            "  },\n"
            "  \"text\": \"异常 \\\"quoted\\\"\",\n"
            "  \"tiny\": 1e-05\n"
            "}");
}

}  // namespace
}  // namespace brilvane
