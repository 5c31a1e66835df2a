#include "utils/number_text.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/german_numeric_locale.h"

namespace brilvane {
namespace {

TEST(NumberText, FixedDecimalsRoundAndKeepTheirPointUnderAGermanLocale) {
  testing::ScopedGermanNumericLocale german;
  if (!german.active()) GTEST_SKIP() << "no German locale can be made here";
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {87.125, 3, "87.125"}, {7.25, 3, "7.250"}, {0.0004, 3, "0.000"},       {29.96, 1, "30.0"},
      {-0.5, 1, "-0.5"},     {2.5, 0, "2"},      {1234567.0, 1, "1234567.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_fixed(c.value, c.decimals), c.text) << c.value;

  const std::string huge = format_fixed(1e300, 1);
  EXPECT_EQ(huge.size(), 303u) << "all 301 digits, the point and one decimal";
  EXPECT_EQ(huge.substr(huge.size() - 2), ".0");
  EXPECT_EQ(format_fixed(std::numeric_limits<double>::quiet_NaN(), 3), "nan");
  EXPECT_EQ(format_fixed(std::numeric_limits<double>::infinity(), 3), "inf");
  EXPECT_EQ(format_fixed(-std::numeric_limits<double>::infinity(), 1), "-inf");
}

}  // namespace
}  // namespace brilvane
