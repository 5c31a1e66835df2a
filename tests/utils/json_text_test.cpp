#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/german_numeric_locale.h"
#include "support/required_service.h"
#include "utils/json_text.h"

namespace brilvane {
namespace {

TEST(JsonText, ParsesLenientDocuments) {
  const auto bom = parse_json_text("\xEF\xBB\xBF  {\"a\": 1}\r\n");
  ASSERT_TRUE(bom);
  EXPECT_EQ((*bom)["a"], 1);

  const auto special = parse_json_text(R"({"n": NaN, "i": Infinity, "m": -Infinity, "t": "NaN Infinity"})");
  ASSERT_TRUE(special);
  EXPECT_TRUE(std::isnan((*special)["n"].get<double>()));
  EXPECT_EQ((*special)["i"].get<double>(), std::numeric_limits<double>::infinity());
  EXPECT_EQ((*special)["m"].get<double>(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ((*special)["t"], "NaN Infinity");  // words inside texts stay texts

  // The last of a repeated key counts; it keeps the place of the first.
  const auto repeated = parse_json_text(R"({"a": 1, "b": 2, "a": 3})");
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->dump(), R"({"a":3,"b":2})");

  using namespace std::string_literals;
  for (const std::string& bad : {""s, "   "s, "{"s, "{\"a\": nan}"s, "{'a': 1}"s, "[1,]"s, "{\"a\": \"\xFF\"}"s, "-NaN"s,
                                 "{NaN: 1}"s, R"({"a": "C:\Users"})"s, R"(["\uD800"])"s, "{\"a\": 1,\0 \"b\": 2}"s}) {
    EXPECT_FALSE(parse_json_text(bad)) << bad;
  }
}

// Keys inserted one by one into an ordered object, the last value of a repeated key counting at
// the place of the first: what a reading of `text` must give.
TEST(JsonText, ManyKeysReadInTheirOrderWithTheLastOfARepeatedKeyCounting) {
  Json expected = Json::object();
  std::string text = "{";
  const auto add = [&](const std::string& key, const Json& value) {
    expected[key] = value;
    text += (text.size() > 1 ? ", \"" : "\"") + key + "\": " + value.dump();
  };
  for (int i = 0; i < 5000; ++i) add('k' + std::to_string(i), i);
  for (int i = 0; i < 5000; i += 7) add('k' + std::to_string(i), Json::array({"again", i}));
  add("k3", Json::object({{"k3", 3}}));
  text += "}";
  const std::optional<Json> strict = parse_json_text(text);
  ASSERT_TRUE(strict);
  EXPECT_EQ(dump_json_line(*strict), dump_json_line(expected));
  const std::optional<SalvagedJson> salvaged = parse_json_text_salvaging(text);
  ASSERT_TRUE(salvaged);
  EXPECT_EQ(dump_json_line(salvaged->document), dump_json_line(expected));
  EXPECT_FALSE(salvaged->repaired);
}

std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// `depth` arrays, the innermost holding `inner`, written as dump_json_line writes them.
std::string arrays_around(int depth, const std::string& inner) {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// `depth` objects, each the member "x" of the one around it, the innermost holding `inner`.
std::string objects_around(int depth, const std::string& inner) {
  std::string text;
  for (int i = 1; i < depth; ++i) text += "{\"x\": ";
  return text + (inner.empty() ? "{}" : "{\"x\": " + inner + "}") + std::string(depth - 1, '}');
}

// A user's document loses only its bad values: broken bytes and control bytes inside texts become
// U+FFFD, a backslash that starts no escape stands for itself, a stray control byte between values
// is skipped, numbers beyond a double's range and non-finite ones, and values nested too deep, read
// as missing (an array keeps the place of each, as null); a broken structure still reads as nothing.
// The same on a desktop whose locale writes a decimal comma.
void expect_salvaging_keeps_everything_but_the_bad_value() {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::optional<std::string> expected;  // compact dump; none: not readable
    bool repaired = true;
  } cases[] = {
      {"{\"a\": \"x\xFFy\", \"b\": 2}", "{\"a\": \"x\xEF\xBF\xBDy\", \"b\": 2}"},
      {R"({"a": 1e999, "b": 2, "c": [1E+400, -1e999, 3], "d": {"e": 123456789e305}})",
       R"({"b": 2, "c": [null, null, 3], "d": {}})"},
      {R"({"bad": 1.5e999, "port": 6743, "size": [255, 1e999, 7], "gamma": 2.2})",
       R"({"port": 6743, "size": [255, null, 7], "gamma": 2.2})"},
      {R"({"n": NaN, "i": -Infinity, "t": "1e999", "l": [Infinity, 1.5, [NaN]], "o": [{"x": NaN, "y": 0.5}]})",
       R"({"t": "1e999", "l": [null, 1.5, [null]], "o": [{"y": 0.5}]})"},
      {"[" + std::string(400, '9') + ", 1]", "[null, 1]"},
      {R"({"tiny": 1e-999, "text": "0.8"})", R"({"tiny": 0.0, "text": "0.8"})", false},
      {"1e999", std::nullopt},
      {"NaN", std::nullopt},
      {" null ", "null", false},
      // A NUL after the whole document ends it; what follows is dropped, which is a repair too.
      {std::string("{\"a\": 1}\0{NaN}", 14), "{\"a\": 1}"},
      {"[1, 2]\0"s, "[1, 2]"},
      // An exponent near 2^63 (its sum with the digits' place once overflowed and read as 0).
      {R"({"a": 11e9223372036854775807, "b": [1, -11e9223372036854775807], "c": 0.001e-9223372036854775807})",
       R"({"b": [1, null], "c": 0.0})"},
      // Inside a text a NUL or another control byte is one bad byte.
      {"{\"my_key\": \"keep-\0-me\", \"b\": 2}"s, "{\"my_key\": \"keep-\xEF\xBF\xBD-me\", \"b\": 2}"},
      {"{\"k\0\": \"tab\there\x01\", \"q\": \"\\\"\0\"}"s,
       "{\"k\xEF\xBF\xBD\": \"tab\xEF\xBF\xBDhere\xEF\xBF\xBD\", \"q\": \"\\\"\xEF\xBF\xBD\"}"},
      // Between values a NUL or another control byte is one stray byte, read as white space.
      {"{\"a\": 1,\0 \"b\": \"x\0\"}"s, "{\"a\": 1, \"b\": \"x\xEF\xBF\xBD\"}"},
      {"\0\x01{\"a\":\x1F[1,\x02 2]\0}"s, "{\"a\": [1, 2]}"},
      {"\f\v {\"a\": 1}\v\r\n\f"s, "{\"a\": 1}", false},  // white space around the document
      {"{\"a\": 1\0" "2}"s, std::nullopt},  // inside a number it breaks the number
      // A backslash that starts no escape stands for itself: a hand-typed Windows path, a
      // backslash before a control byte or at a text's end, half a surrogate pair.
      {R"({"port": 6743, "path": "C:\Users\x\OpenRGB.exe", "mode": "music"})",
       R"({"port": 6743, "path": "C:\\Users\\x\\OpenRGB.exe", "mode": "music"})"},
      {"{\"a\": \"x\\\0y\", \"b\": \"z\\\x01\", \"c\": 1}"s,
       "{\"a\": \"x\\\\\xEF\xBF\xBDy\", \"b\": \"z\\\\\xEF\xBF\xBD\", \"c\": 1}"},
      {R"({"hi": "\uD83Dx", "lo": "\uDE00", "pair": "\uD83D\uDE00", "hex": "\u12G4", "e": "\u00e9\/\t"})",
       R"({"hi": "\\uD83Dx", "lo": "\\uDE00", "pair": ")" "\xF0\x9F\x98\x80" R"(", "hex": "\\u12G4", "e": ")" "\xC3\xA9" R"(/\t"})"},
      {R"({"a": "C:\"})", std::nullopt},  // \" is an escaped quote: the text never ends
      {R"({"a": "x\)", std::nullopt},
      // The last of a repeated key counts, where the first stood, even when it is left out.
      {R"({"a": 1, "b": 2, "a": NaN, "c": 3})", R"({"b": 2, "c": 3})"},
      {R"({"a": 1, "b": 2, "a": NaN, "c": 3, "a": [4]})", R"({"a": [4], "b": 2, "c": 3})"},
      // Too deep: the value past the cap goes, its place stays, everything around it is kept.
      {nested_arrays(JSON_MAX_DEPTH + 1), arrays_around(JSON_MAX_DEPTH, "null")},
      {R"({"a": 1, "deep": )" + nested_arrays(200000) + R"(, "b": [2, ")" + std::string(100, '[') + R"("]})",
       R"({"a": 1, "deep": )" + arrays_around(JSON_MAX_DEPTH - 1, "null") + R"(, "b": [2, ")" +
           std::string(100, '[') + R"("]})"},
      {objects_around(JSON_MAX_DEPTH + 6, "1"), objects_around(JSON_MAX_DEPTH, "")},
      // A value too deep ends at its own closing bracket, not at one inside a text within it.
      {R"({"a": 1, "deep": )" + arrays_around(JSON_MAX_DEPTH + 2, R"("x\"]", "]")") + R"(, "b": 2})",
       R"({"a": 1, "deep": )" + arrays_around(JSON_MAX_DEPTH - 1, "null") + R"(, "b": 2})"},
      {"{\"ui\": " + std::string(22000, '['), std::nullopt},
      {"{\"a\": 1}\xFF", std::nullopt},
      {R"({"a": 1e999)", std::nullopt},
      {R"({"a": -})", std::nullopt},
  };
  // A finite number is read whole, never judged by its tail (5e308 of 1.5e308 alone would overflow).
  for (const char* text : {R"({"x": 1.5e308})", R"({"x": 0.001e310, "y": [-1.5e308, 1]})"}) {
    const std::optional<Json> strict = parse_json_text(text);
    ASSERT_TRUE(strict.has_value()) << text;
    const std::optional<SalvagedJson> salvaged = parse_json_text_salvaging(text);
    ASSERT_TRUE(salvaged.has_value()) << text;
    EXPECT_EQ(salvaged->document, *strict) << text;
    EXPECT_FALSE(salvaged->repaired) << text;
  }
  for (const Case& c : cases) {
    const std::optional<SalvagedJson> parsed = parse_json_text_salvaging(c.text);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
    if (parsed) {
      EXPECT_EQ(dump_json_line(parsed->document), *c.expected) << c.text;
      EXPECT_EQ(parsed->repaired, c.repaired) << c.text;
    }
  }
}

TEST(JsonText, SalvagingKeepsEverythingButTheBadValue) { expect_salvaging_keeps_everything_but_the_bad_value(); }

TEST(JsonText, SalvagingReadsTheSameUnderADecimalCommaLocale) {
  testing::ScopedGermanNumericLocale german;
  BRILVANE_NEEDS_SERVICE(!german.active(), "no German locale can be made here");
  expect_salvaging_keeps_everything_but_the_bad_value();
}

TEST(JsonText, NestingBeyondTheCapIsRefusedWhole) {
  // Objects and arrays count alike; the top level is the first level.
  EXPECT_TRUE(parse_json_text(nested_arrays(JSON_MAX_DEPTH)));
  EXPECT_FALSE(parse_json_text(nested_arrays(JSON_MAX_DEPTH + 1)));
  std::string objects;
  for (int i = 0; i < JSON_MAX_DEPTH; ++i) objects += "{\"a\": ";
  objects += "NaN" + std::string(JSON_MAX_DEPTH, '}');
  EXPECT_TRUE(parse_json_text(objects));
  EXPECT_FALSE(parse_json_text("[" + objects + "]"));
  // Deep enough to exhaust the stack in a recursive copy or writer: refused, quickly.
  EXPECT_FALSE(parse_json_text(nested_arrays(200000)));
  EXPECT_FALSE(parse_json_text("{\"ui\": " + std::string(22000, '[')));

  EXPECT_THROW(parse_json_capped(nested_arrays(JSON_MAX_DEPTH + 1)), std::invalid_argument);
  EXPECT_THROW(parse_json_capped("[1e400]"), std::invalid_argument) << "a number out of range";
  EXPECT_THROW(parse_json_capped("{"), std::invalid_argument);
  EXPECT_EQ(parse_json_capped(R"({"a": [1, {"b": null}]})").dump(), R"({"a":[1,{"b":null}]})");
}

TEST(JsonText, RealTextIsShortestWithFractionOrExponent) {
  struct Case { double value; const char* text; };
  const Case cases[] = {
      {1.0, "1.0"}, {2.8, "2.8"}, {0.1, "0.1"}, {-0.0, "-0.0"}, {0.0001, "0.0001"}, {1e-05, "1e-05"},
      {1.5e-07, "1.5e-07"}, {1e15, "1000000000000000.0"}, {1e16, "1e+16"}, {123456.789, "123456.789"},
      {1.5e300, "1.5e+300"}, {0.1 + 0.2, "0.30000000000000004"}, {-2.5, "-2.5"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(real_text(c.value), c.text);
}

TEST(JsonText, DumpsIndentedInDocumentOrder) {
  Json doc = Json::object();
  doc["z"] = 1;
  doc["a"] = Json::array({1.0, "x", nullptr, true});
  doc["empty_object"] = Json::object();
  doc["empty_list"] = Json::array();
  doc["nested"] = {{"text", "灯带 \"q\"\n\x01"}};
  doc["nan"] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(dump_json_text(doc, "\r\n"),
            "{\r\n"
            "  \"z\": 1,\r\n"
            "  \"a\": [\r\n"
            "    1.0,\r\n"
            "    \"x\",\r\n"
            "    null,\r\n"
            "    true\r\n"
            "  ],\r\n"
            "  \"empty_object\": {},\r\n"
            "  \"empty_list\": [],\r\n"
            "  \"nested\": {\r\n"
            "    \"text\": \"灯带 \\\"q\\\"\\n\\u0001\"\r\n"
            "  },\r\n"
            "  \"nan\": NaN\r\n"
            "}");
  EXPECT_EQ(dump_json_text(Json::object()), "{}");

  // What is written reads back the same, order included.
  const auto back = parse_json_text(dump_json_text(doc));
  ASSERT_TRUE(back);
  EXPECT_EQ(dump_json_text(*back), dump_json_text(doc));

  EXPECT_THROW(dump_json_text(Json{{"bad", "\xC3"}}), nlohmann::json::type_error);
}

TEST(JsonText, OneLineFormSeparatesWithCommaBlankAndKeepsTextsWhole) {
  Json value = Json::object();
  value["issue"] = "灯不亮\n\"两行\"";
  value["n"] = 2.0;
  value["list"] = Json::array({1, "a", Json::object(), Json::array()});
  value["nested"] = {{"x", nullptr}, {"y", true}};
  EXPECT_EQ(dump_json_line(value),
            R"({"issue": "灯不亮\n\"两行\"", "n": 2.0, "list": [1, "a", {}, []], "nested": {"x": null, "y": true}})");
  EXPECT_EQ(dump_json_line(Json::object()), "{}");
}

}  // namespace
}  // namespace brilvane
