// Reading report values: what counts as empty, the conversions of each reader, the texts of values.
#include "diag/report_values.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace brilvane {
namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

TEST(ReportValues, EmptyValuesAreTheFalseOnesAndNaN) {
  // Negative zero and NaN count as empty along with null, false and the plain zeros.
  for (const Json& empty : {Json(), Json(false), Json(0), Json(0.0), Json(-0.0), Json(NaN), Json(""), Json::array(),
                            Json::object()}) {
    EXPECT_FALSE(is_set(empty)) << empty.dump();
  }
  // Text is set as soon as it has one character, so a space, "0" and "false" all count. A list or
  // object is set by having an entry, even if that entry is itself empty.
  for (const Json& set : {Json(true), Json(1), Json(-1), Json(0.001), Json(INF), Json(" "), Json("0"), Json("false"),
                          Json::array({0}), Json::object({{"a", nullptr}})}) {
    EXPECT_TRUE(is_set(set)) << set.dump();
  }
}

TEST(ReportValues, NumbersReadTolerantlyAndRefuseWords) {
  // Numbers in text may have spaces around them. Null, a missing key and NaN, as a number or as
  // text, read as 0, so callers get no NaN from these. A word or a list throws instead of passing
  // for 0.
  const Json record = {{"real", 17.25}, {"whole", 20}, {"yes", true}, {"no", false}, {"null", nullptr},
                       {"text", " 7.5 "}, {"nan_text", "nan"}, {"nan", NaN}, {"word", "abc"}, {"list", {1}}};
  EXPECT_DOUBLE_EQ(number_at(record, "real"), 17.25);
  EXPECT_DOUBLE_EQ(number_at(record, "whole"), 20.0);
  EXPECT_DOUBLE_EQ(number_at(record, "yes"), 1.0);
  EXPECT_DOUBLE_EQ(number_at(record, "no"), 0.0);
  EXPECT_DOUBLE_EQ(number_at(record, "null"), 0.0);
  EXPECT_DOUBLE_EQ(number_at(record, "missing"), 0.0);
  EXPECT_DOUBLE_EQ(number_at(record, "text"), 7.5);
  EXPECT_DOUBLE_EQ(number_at(record, "nan_text"), 0.0);
  EXPECT_DOUBLE_EQ(number_at(record, "nan"), 0.0);
  EXPECT_THROW(number_at(record, "word"), std::invalid_argument);
  EXPECT_THROW(number_at(record, "list"), std::invalid_argument);
}

TEST(ReportValues, WholeNumbersCutTowardZero) {
  // Cutting toward zero makes -2.9 into -2, not -3. Text is stricter than numbers: " 12 " is read,
  // but "1.5" throws although the number 0.5 is cut to 0. Infinity has no whole part to give and
  // throws too.
  const Json record = {{"half", 0.5}, {"negative", -2.9}, {"text", " 12 "}, {"yes", true}, {"real_text", "1.5"},
                       {"inf", INF}, {"object", {{"a", 1}}}};
  EXPECT_EQ(whole_at(record, "half"), 0);
  EXPECT_EQ(whole_at(record, "negative"), -2);
  EXPECT_EQ(whole_at(record, "text"), 12);
  EXPECT_EQ(whole_at(record, "yes"), 1);
  EXPECT_EQ(whole_at(record, "missing"), 0);
  EXPECT_THROW(whole_at(record, "real_text"), std::invalid_argument);
  EXPECT_THROW(whole_at(record, "inf"), std::invalid_argument);
  EXPECT_THROW(whole_at(record, "object"), std::invalid_argument);
}

TEST(ReportValues, ObjectsAndListsReadEmptyAsEmptyAndRefuseOtherKinds) {
  // The number zero stands for the empty values here: it is neither object nor list, yet reads as
  // an empty one of whichever kind is asked for. A value that is set must be of the right kind.
  const Json record = {{"object", {{"a", 1}}}, {"list", {1, 2}}, {"zero", 0}, {"text", "x"}};
  EXPECT_EQ(object_at(record, "object"), Json({{"a", 1}}));
  EXPECT_EQ(object_at(record, "zero"), Json::object());
  EXPECT_EQ(object_at(record, "missing"), Json::object());
  EXPECT_EQ(list_at(record, "list"), Json({1, 2}));
  EXPECT_EQ(list_at(record, "zero"), Json::array());
  EXPECT_THROW(object_at(record, "list"), std::invalid_argument);
  EXPECT_THROW(list_at(record, "object"), std::invalid_argument);
  // A key is never read from a set value that is no object; an empty one reads as an empty object.
  EXPECT_THROW(member(record["text"], "a"), std::invalid_argument);
  // Empty values have no members, so the lookup gives null where the set text above throws.
  EXPECT_TRUE(member(Json(), "a").is_null());
  EXPECT_TRUE(member(Json::array(), "a").is_null());
}

TEST(ReportValues, DisplayTextOfEachKind) {
  // Real numbers keep a fraction, so 16.0 does not turn into 16 while the whole number 4 stays
  // bare. Very small and very large ones change to an exponent of at least two digits: 1e16 shows
  // as 1e+16, whereas 123456789012345.0 is still written out.
  const struct {
    Json value;
    const char* text;
  } cases[] = {
      {16.0, "16.0"},      {0.125, "0.125"},  {1e-05, "1e-05"}, {1e16, "1e+16"}, {123456789012345.0, "123456789012345.0"},
      {-3, "-3"},          {4, "4"},          {true, "True"},   {false, "False"}, {nullptr, "None"},
      {"screen", "screen"}, {NaN, "nan"},     {INF, "inf"},     {-INF, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_text(c.value), c.text) << c.value.dump();
}

TEST(ReportValues, StoredTextShowsTheValueOrTheDefaultForAMissingKey) {
  // The default stands in for a missing key alone. A stored null shows as None, and a stored whole
  // zero as "0" even though the default given is "0.0".
  const Json record = {{"p95_ms", 4.512}, {"null", nullptr}, {"zero", 0}};
  EXPECT_EQ(stored_text_at(record, "p95_ms", "0"), "4.512");
  EXPECT_EQ(stored_text_at(record, "null", "0"), "None");
  EXPECT_EQ(stored_text_at(record, "zero", "0.0"), "0");
  EXPECT_EQ(stored_text_at(record, "missing", "0"), "0");
  EXPECT_EQ(stored_text_at(Json::object(), "missing", "0.0"), "0.0");
}

TEST(ReportValues, TextsAndGeneralFormat) {
  // The two readers treat empties differently: texts_at keeps a null in the list as "None", while
  // text_at gives an empty text for the number zero.
  const Json record = {{"modes", {"palette", 2, nullptr}}, {"empty", ""}, {"zero", 0}};
  EXPECT_EQ(texts_at(record, "modes"), (std::vector<std::string>{"palette", "2", "None"}));
  EXPECT_EQ(text_at(record, "empty"), "");
  EXPECT_EQ(text_at(record, "zero"), "");
  EXPECT_EQ(join_texts({"dxgi", "gdi"}, ", "), "dxgi, gdi");
  EXPECT_EQ(join_texts({}, ", "), "");

  // Six significant digits, with trailing zeros dropped: 12.3456789 rounds to 12.3457 and 20.0
  // loses the fraction that display_text would keep. 1234567 has seven digits before the point, so
  // it changes to an exponent.
  const struct {
    double value;
    const char* text;
  } general[] = {{20.0, "20"}, {19.5, "19.5"}, {12.3456789, "12.3457"}, {15.0, "15"}, {0.00001, "1e-05"},
                 {1234567.0, "1.23457e+06"}};
  for (const auto& c : general) EXPECT_EQ(general_text(c.value), c.text) << c.value;
}

TEST(ReportValues, MainModeIsTrimmedAndLowerCased) {
  // Spaces and tabs at both ends go, and capitals are lowered, so the mode can be compared
  // directly. A null mode and a report without a runtime record both give an empty text.
  EXPECT_EQ(main_mode_of(Json{{"runtime", {{"main_mode", " Screen\t"}}}}), "screen");
  EXPECT_EQ(main_mode_of(Json{{"runtime", {{"main_mode", nullptr}}}}), "");
  EXPECT_EQ(main_mode_of(Json::object()), "");
}

}  // namespace
}  // namespace brilvane
