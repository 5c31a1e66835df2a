/*
 * Checks the lenient conversions from JSON values to truth values, numbers and texts, and the
 * clamps. The plain conversions return nothing for an unreadable value, while the others
 * substitute a fallback given by the caller. Most tests run a table of cases and print the JSON
 * value when one fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "utils/json_convert.h"

namespace brilvane {
namespace {

TEST(JsonConvert, TruthValue) {
  struct Case { Json value; bool expected; };
  // The texts "false", "0", "no" and "off" count as false whatever their case or surrounding
  // blanks; other non-empty texts are true. Empty containers and NaN are false.
  const Case cases[] = {
      {nullptr, false}, {false, false}, {true, true}, {0, false}, {3, true}, {0.0, false},
      {0.5, true}, {"", false}, {"false", false}, {" FALSE ", false}, {"0", false}, {"no", false},
      {"Off", false}, {"yes", true}, {"x", true}, {Json::array(), false}, {Json::array({1}), true},
      {Json::object(), false}, {Json{{"a", 1}}, true},
      {std::numeric_limits<double>::quiet_NaN(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(truth_value(c.value), c.expected) << c.value.dump();
}

TEST(JsonConvert, IntegerAndRealConversion) {
  // Reals are cut towards zero, so -7.9 gives -7, not -8. A text must itself be an integer: "4.2"
  // is refused.
  EXPECT_EQ(to_int(Json(7.9)), 7);
  EXPECT_EQ(to_int(Json(-7.9)), -7);
  EXPECT_EQ(to_int(Json(" 42 ")), 42);
  EXPECT_EQ(to_int(Json(true)), 1);
  EXPECT_FALSE(to_int(Json("4.2")));
  EXPECT_FALSE(to_int(Json("abc")));
  EXPECT_FALSE(to_int(Json(std::numeric_limits<double>::infinity())));
  // Beyond the integer range there is no result, rather than an overflowed one.
  EXPECT_FALSE(to_int(Json(1e300)));
  EXPECT_FALSE(to_int(Json(nullptr)));

  EXPECT_DOUBLE_EQ(*to_double(Json(" 2.5 ")), 2.5);
  EXPECT_DOUBLE_EQ(*to_double(Json(3)), 3.0);
  EXPECT_FALSE(to_double(Json("0x10")));
  EXPECT_FALSE(to_double(Json("2.5x")));
  // "nan" is readable as a real, so a caller that needs a finite number uses finite_or, which
  // replaces it.
  EXPECT_TRUE(std::isnan(*to_double(Json("nan"))));
  EXPECT_DOUBLE_EQ(finite_or(Json("nan"), 1.5), 1.5);
  EXPECT_DOUBLE_EQ(finite_or(Json(Json::array()), 1.5), 1.5);
}

TEST(JsonConvert, CoerceIntLiterals) {
  struct Case { Json value; int64_t expected; };
  // 0x2107 is 8455 and shows that the prefix is read, since 0x1A86 equals the fallback 6790. A
  // leading zero as in "010" is refused, though "00" is 0, and an underscore may only stand singly
  // between digits.
  const Case cases[] = {
      {nullptr, 6790}, {"", 6790}, {"abc", 6790}, {"0x1A86", 6790}, {" 0x1a86 ", 6790},
      {"6790", 6790}, {"0x2107", 8455}, {"010", 6790}, {"00", 0}, {0, 0}, {8455.7, 8455},
      {"-1", -1}, {"0b101", 5}, {"0O17", 15}, {"-0x10", -16}, {"1_000", 1000}, {"1__0", 6790},
      {"_1", 6790}, {"1_", 6790}, {true, 1}, {Json::array(), 6790}, {"0x", 6790},
  };
  for (const auto& c : cases) EXPECT_EQ(coerce_int(c.value, 6790), c.expected) << c.value.dump();
}

TEST(JsonConvert, MembersWithADefault) {
  // Fallbacks: true, "fb" and 7; a present member never takes them, an unreadable integer does.
  const Json record = {{"on", "yes"}, {"off", "off"}, {"none", nullptr}, {"number", 12},
                       {"zero", 0}, {"list", Json::array({1})}, {"count", " 42 "}};
  // One row holds the expected results of all three readers for the same member. A null member
  // counts as present: it gives false and "null", and only the integer falls back to 7. A map that
  // is no object acts like one without the key.
  struct Case { Json map; const char* key; bool truth; std::string text; int64_t integer; };
  const Case cases[] = {
      {record, "on", true, "yes", 7},      {record, "off", false, "off", 7},
      {record, "none", false, "null", 7},  {record, "number", true, "12", 12},
      {record, "zero", false, "0", 0},     {record, "list", true, "[1]", 7},
      {record, "count", true, " 42 ", 42}, {record, "missing", true, "fb", 7},
      {Json::array({1}), "on", true, "fb", 7}, {nullptr, "on", true, "fb", 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(truth_or(c.map, c.key, true), c.truth) << c.key << " in " << c.map.dump();
    EXPECT_EQ(text_or(c.map, c.key, "fb"), c.text) << c.key << " in " << c.map.dump();
    EXPECT_EQ(int_or(c.map, c.key, 7), c.integer) << c.key << " in " << c.map.dump();
  }
  EXPECT_FALSE(truth_or(record, "missing", false));
  EXPECT_EQ(text_or(record, "missing"), "");
}

TEST(JsonConvert, ClampsAreNanSafe) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN fails every ordered comparison, and the clamp answers it with the upper bound.
  EXPECT_DOUBLE_EQ(clamp_value(nan, 0.0, 1.0), 1.0);
  EXPECT_DOUBLE_EQ(clamp_value(-3.0, 0.0, 1.0), 0.0);
  EXPECT_DOUBLE_EQ(clamp_value(0.25, 0.0, 1.0), 0.25);
  EXPECT_EQ(clamp_to_int(nan, 0, 255), 255);
  // The value has to be limited before it is converted, as casting a double outside the integer's
  // range is undefined.
  EXPECT_EQ(clamp_to_int(1e300, 0, 255), 255);
  EXPECT_EQ(clamp_to_int(-1e300, 0, 255), 0);
  EXPECT_EQ(clamp_to_int(12.9, 0, 255), 12);
}

}  // namespace
}  // namespace brilvane
