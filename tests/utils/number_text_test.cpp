/*
 * Holds number formatting and parsing to one fixed text form whatever the locale. Two tests switch
 * to a German numeric locale, where a conversion that followed the locale would write or expect a
 * comma, and both need that locale to be active. Parsing answers with a double or with nothing, so
 * the tables compare whole optionals. The last test leaves the locale alone and covers extreme
 * exponents and the general format.
 */
#include "utils/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "support/german_numeric_locale.h"
#include "support/required_service.h"

namespace brilvane {
namespace {

TEST(NumberText, FixedDecimalsRoundAndKeepTheirPointUnderAGermanLocale) {
  testing::ScopedGermanNumericLocale german;
  BRILVANE_NEEDS_SERVICE(!german.active(), "no German locale can be made here");
  // An exact tie goes to the even digit, so 2.5 without decimals gives 2 and not 3. Rounding may
  // carry into the whole part: 29.96 to one decimal becomes 30.0.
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
  // Values that are not finite have no decimals, so the requested count leaves no trace in their
  // text.
  EXPECT_EQ(format_fixed(std::numeric_limits<double>::quiet_NaN(), 3), "nan");
  EXPECT_EQ(format_fixed(std::numeric_limits<double>::infinity(), 3), "inf");
  EXPECT_EQ(format_fixed(-std::numeric_limits<double>::infinity(), 1), "-inf");
}

// What programs read back is read the same whatever the locale: a point, never a comma.
TEST(NumberText, RealsAreReadAndWrittenWithAPointUnderAGermanLocale) {
  testing::ScopedGermanNumericLocale german;
  BRILVANE_NEEDS_SERVICE(!german.active(), "no German locale can be made here");
  const double inf = std::numeric_limits<double>::infinity();
  // An empty optional means the whole text is refused: a space on either side, a second sign, or
  // an exponent without digits or without a number before it. Leaving the range is no refusal:
  // 1.5e999 reads as infinity and 1e-999 as zero.
  const struct {
    const char* text;
    std::optional<double> value;
  } reads[] = {
      {"0.8", 0.8},   {"+2.5", 2.5},  {"-1.5e3", -1500.0}, {"1.5e999", inf}, {"-1e999", -inf}, {"1e-999", 0.0},
      {".5", 0.5},    {"7", 7.0},     {"INF", inf},        {"0,8", {}},      {"0x10", {}},      {" 1", {}},
      {"1 ", {}},     {"", {}},       {"+-1", {}},         {"--1", {}},      {"1e", {}},        {"e5", {}},
  };
  for (const auto& c : reads) EXPECT_EQ(parse_real(c.text), c.value) << c.text;
  // NaN equals nothing, itself included, so it cannot stand in the table. The fallback 0.0 makes a
  // refused text fail here.
  EXPECT_TRUE(std::isnan(parse_real("nan").value_or(0.0)));
  // Negative zero compares equal to 0.0, so only the sign bit shows that the minus survived; the
  // fallback 1.0 fails the check if the text is refused.
  EXPECT_TRUE(std::signbit(parse_real("-1e-999").value_or(1.0)));
}

// An exponent at the edge of 64 bits, with the digits' own place added, neither wraps nor
// overflows: beyond a double's range is an infinity, below it a zero (UBSan watches the sums).
TEST(NumberText, ExponentsAtTheEdgeOfSixtyFourBitsReadAsInfinityOrZero) {
  const double inf = std::numeric_limits<double>::infinity();
  // 11e9223372036854775807 is 1.1 times ten to one more than the largest signed 64-bit value, and
  // 0.001e-9223372036854775807 falls three places lower still, past the smallest.
  const struct {
    const char* text;
    double value;
  } reads[] = {
      {"11e9223372036854775807", inf},      {"-11e9223372036854775807", -inf},
      {"1.5e+9223372036854775807", inf},    {"123456e9223372036854775806", inf},
      {"0.001e-9223372036854775807", 0.0},  {"1000e-9223372036854775807", 0.0},
      {"0.001e-9223372036854775808", 0.0},  {"11e99999999999999999999", inf},
  };
  for (const auto& c : reads) EXPECT_EQ(parse_real(c.text), c.value) << c.text;

  // Six significant digits are kept and trailing zeros dropped: 12.3456789 gives 12.3457. One
  // million would need seven digits, so it turns to an exponent.
  const struct {
    double value;
    const char* text;
  } writes[] = {{20.0, "20"}, {19.5, "19.5"}, {12.3456789, "12.3457"}, {1e-05, "1e-05"}, {1e6, "1e+06"},
                {0.0001234567, "0.000123457"}, {-0.5, "-0.5"}, {inf, "inf"}};
  for (const auto& c : writes) EXPECT_EQ(format_general(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace brilvane
