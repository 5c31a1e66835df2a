// The by-index percentile and the millisecond summary.
#include "diag/probes/ms_summary.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/german_numeric_locale.h"
#include "support/required_service.h"

namespace brilvane {
namespace {

std::vector<double> one_to(int n) {
  std::vector<double> values;
  // Descending, so the percentile has to sort.
  for (int i = n; i >= 1; --i) values.push_back(i);
  return values;
}

TEST(DiagPercentile, IndexIsRoundedHalfToEvenWithoutInterpolation) {
  struct Case {
    int n;
    // As the values are 1..n, the expected value is the index plus one: n=31 gives 28.5, rounded
    // to the even 28, hence 29.
    double expected;  // the value at the index, values being 1..n
  };
  // (n - 1) * 0.95 in double: 8.549999999999999 -> 9, 9.5 -> 10, 28.5 -> 28, 47.5 -> 48, 66.5 -> 66,
  // 227.04999999999998 -> 227.
  const Case cases[] = {{1, 1.0},   {2, 2.0},   {10, 10.0}, {11, 11.0}, {12, 11.0},
                        {21, 20.0}, {31, 29.0}, {51, 49.0}, {71, 67.0}, {240, 228.0}};
  for (const Case& c : cases) EXPECT_EQ(diag_percentile(one_to(c.n), 0.95), c.expected) << "n=" << c.n;
}

TEST(DiagPercentile, ClampsThePercentileAndHandlesNoValues) {
  // 1.7 is clamped to 1 and picks the last of the 31 values, -0.2 is clamped to 0 and picks the
  // first.
  EXPECT_EQ(diag_percentile(one_to(31), 1.7), 31.0);
  EXPECT_EQ(diag_percentile(one_to(31), -0.2), 1.0);
  EXPECT_EQ(diag_percentile({4.5}, 0.95), 4.5);
  EXPECT_EQ(diag_percentile({}, 0.95), 0.0);
}

// Eight sends with one late write: the 95th percentile is that write, the one without it is not.
TEST(DiagPercentile, WithoutTheSlowestNoSingleValueDecides) {
  const std::vector<double> writes = {5.1, 5.0, 7.824, 5.2, 5.1, 5.3, 5.0, 5.1};
  // Eight values give 7 * 0.95 = 6.65, rounded to index 7, which is the largest.
  EXPECT_EQ(diag_percentile(writes, 0.95), 7.824);
  // Seven values remain, and 6 * 0.95 = 5.7 rounds to index 6, the largest of those.
  EXPECT_EQ(diag_percentile_without_slowest(writes, 0.95), 5.3);
  EXPECT_EQ(diag_percentile_without_slowest({9.0, 2.0, 9.0}, 0.95), 9.0) << "only one of two equal values goes";
  // Dropping 21 leaves 1..20, where 19 * 0.95 = 18.05 gives index 18 and so the value 19.
  EXPECT_EQ(diag_percentile_without_slowest(one_to(21), 0.95), 19.0);
  // Removing the only value leaves none, which gives 0.0 just as an empty list does.
  EXPECT_EQ(diag_percentile_without_slowest({4.5}, 0.95), 0.0);
  EXPECT_EQ(diag_percentile_without_slowest({}, 0.95), 0.0);
}

TEST(DiagMsSummary, NoAcceptedValuesGiveTheAllZeroRecordWithReals) {
  for (const Json& values : {Json::array(), Json::array({"abc", nullptr, Json::array(), Json::object()}), Json()}) {
    const Json summary = diag_ms_summary(values);
    // Comparing the dumped text tells the real 0.0 from an integer 0, which a comparison of Json
    // numbers would treat as equal.
    EXPECT_EQ(summary.dump(), R"({"count":0,"avg_ms":0.0,"p95_ms":0.0,"max_ms":0.0})") << values.dump();
  }
}

// Kept as a function so that the same checks run under the default locale and under a German one.
void expect_what_is_no_number_skipped_and_the_rest_rounded() {
  const Json summary = diag_ms_summary(Json::array({5, "not a number", nullptr, 7.5}));
  EXPECT_EQ(summary.dump(), R"({"count":2,"avg_ms":6.25,"p95_ms":7.5,"max_ms":7.5})");

  // Booleans count as 1 and 0, and a text is read as a number despite the blanks around it, so all
  // four are accepted.
  const Json mixed = diag_ms_summary(Json::array({true, false, " 2.5 ", 1.23456}));
  EXPECT_EQ(mixed["count"], 4);
  EXPECT_DOUBLE_EQ(mixed["avg_ms"].get<double>(), 1.184);  // (1 + 0 + 2.5 + 1.23456) / 4, rounded
  EXPECT_EQ(mixed["max_ms"], 2.5);

  // NaN is a number by Json type, so checking the type alone would let it through and spoil the
  // average.
  const Json non_finite = diag_ms_summary(std::vector<double>{1.0, std::numeric_limits<double>::quiet_NaN(), 3.0});
  EXPECT_EQ(non_finite["count"], 2) << "a non-finite value is no measurement";

  // "0,5" is dropped whole, not read as 0, leaving (12.5 + 7) / 2 = 9.75.
  const Json texts = diag_ms_summary(Json::array({"12.5", "0,5", "7"}));
  EXPECT_EQ(texts.dump(), R"({"count":2,"avg_ms":9.75,"p95_ms":12.5,"max_ms":12.5})") << "a comma is no point";
}

TEST(DiagMsSummary, SkipsWhatIsNoNumberAndRounds) { expect_what_is_no_number_skipped_and_the_rest_rounded(); }

TEST(DiagMsSummary, ReadsTextsTheSameUnderADecimalCommaLocale) {
  testing::ScopedGermanNumericLocale german;
  // Without the German locale the checks would only repeat the test above.
  BRILVANE_NEEDS_SERVICE(!german.active(), "no German locale can be made here");
  expect_what_is_no_number_skipped_and_the_rest_rounded();
}

}  // namespace
}  // namespace brilvane
