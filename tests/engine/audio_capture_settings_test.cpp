/*
 * Checks that stored JSON for the capture settings becomes a record whose fields lie in range, and
 * that the analyser takes on such a record only as a whole. A table drives coerce() one field at a
 * time and reads the outcome back through to_json(), the same form that coerce() accepts as input.
 * Further tests cover input that is no object, values that cannot be converted, and the set and
 * get calls of AudioAnalyzer, which runs on fake backends here.
 */
#include "engine/audio_capture_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/audio_analyzer.h"
#include "support/fake_audio_system.h"
#include "support/fake_portaudio_backend.h"

namespace brilvane {
namespace {

// One row of the table. The stored object sets just the field named beside it, since the test
// expects the default in all the others.
struct CoercionCase {
  const char* name;
  Json stored;
  const char* field;
  Json expected;
};

class SettingsCoercion : public ::testing::TestWithParam<CoercionCase> {};

TEST_P(SettingsCoercion, ClampsConvertsAndDefaults) {
  const CoercionCase& c = GetParam();
  const Json result = AudioCaptureSettings::coerce(c.stored).to_json();
  EXPECT_EQ(result[c.field], c.expected) << c.name;
  // Every other field keeps its default.
  const Json defaults = AudioCaptureSettings{}.to_json();
  for (const auto& [key, value] : defaults.items()) {
    if (key != c.field) {
      EXPECT_EQ(result[key], value) << c.name << " " << key;
    }
  }
}

// JSON text has no form for these two, so they can reach coerce() only as values built in memory;
// infinity written as text has a row of its own.
const double nan_value = std::numeric_limits<double>::quiet_NaN();
const double inf_value = std::numeric_limits<double>::infinity();

// Numbers out of range go to the nearest bound: amplitude 7 becomes 5.0 and 0.01 becomes 0.05. A
// fraction in smoothing is cut, so 8.9 gives 8 and not 9. Null, false and an empty list count as
// not set and give the default, but zero is a value: decay 0 stays 0.0 and does not turn into 0.8.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsCoercion,
    ::testing::Values(CoercionCase{"amplitude above range", {{"amplitude", 7}}, "amplitude", 5.0},
                      CoercionCase{"amplitude below range", {{"amplitude", 0.01}}, "amplitude", 0.05},
                      CoercionCase{"amplitude NaN", {{"amplitude", nan_value}}, "amplitude", 5.0},
                      CoercionCase{"amplitude -inf text", {{"amplitude", " -inf "}}, "amplitude", 0.05},
                      CoercionCase{"amplitude +inf", {{"amplitude", inf_value}}, "amplitude", 5.0},
                      CoercionCase{"amplitude true", {{"amplitude", true}}, "amplitude", 1.0},
                      CoercionCase{"smoothing cut toward zero", {{"smoothing", 8.9}}, "smoothing", 8},
                      CoercionCase{"smoothing text", {{"smoothing", " 12 "}}, "smoothing", 12},
                      CoercionCase{"smoothing above range", {{"smoothing", 100}}, "smoothing", 64},
                      CoercionCase{"smoothing below range", {{"smoothing", -3}}, "smoothing", 1},
                      CoercionCase{"smoothing huge", {{"smoothing", 1e30}}, "smoothing", 64},
                      CoercionCase{"decay negative", {{"decay", -0.2}}, "decay", 0.0},
                      CoercionCase{"decay above range", {{"decay", 1.5}}, "decay", 0.98},
                      CoercionCase{"decay text zero", {{"decay", "0"}}, "decay", 0.0},
                      CoercionCase{"decay number zero is a value", {{"decay", 0}}, "decay", 0.0},
                      CoercionCase{"offset zero is a value", {{"normalize_offset", 0.0}}, "normalize_offset", 0.0},
                      CoercionCase{"decay null takes default", {{"decay", nullptr}}, "decay", 0.8},
                      CoercionCase{"decay false takes default", {{"decay", false}}, "decay", 0.8},
                      CoercionCase{"decay empty list takes default", {{"decay", Json::array()}}, "decay", 0.8},
                      CoercionCase{"mode trimmed and lower-cased", {{"average_mode", " PEAK "}}, "average_mode", "peak"},
                      CoercionCase{"mode unknown", {{"average_mode", "median"}}, "average_mode", "binning"},
                      CoercionCase{"mode empty", {{"average_mode", ""}}, "average_mode", "binning"},
                      CoercionCase{"mode not a text", {{"average_mode", 3}}, "average_mode", "binning"},
                      CoercionCase{"music decay clamp", {{"music_decay", 0.99}}, "music_decay", 0.96}));

// The array holds values and still counts as nothing stored, without an error. The last check is a
// round trip, which holds only while each default lies within its own field's range.
TEST(AudioCaptureSettings, NothingEmptyAndNonObjectsGiveDefaults) {
  const AudioCaptureSettings defaults;
  EXPECT_EQ(AudioCaptureSettings::coerce(Json()), defaults);
  EXPECT_EQ(AudioCaptureSettings::coerce(Json::object()), defaults);
  EXPECT_EQ(AudioCaptureSettings::coerce(Json::array({1, 2})), defaults);
  EXPECT_EQ(AudioCaptureSettings::coerce(defaults.to_json()), defaults);
}

// A value that is present but cannot be read throws, unlike null or an empty list. For smoothing,
// text must be a whole number: "12.5" is refused although the number 8.9 is accepted and cut.
TEST(AudioCaptureSettings, UnconvertibleValuesAreErrors) {
  for (const Json& stored : {Json{{"amplitude", "loud"}}, Json{{"smoothing", "12.5"}}, Json{{"smoothing", "nan"}},
                             Json{{"decay", Json::array({1})}}, Json{{"decay", Json{{"a", 1}}}}}) {
    EXPECT_THROW(AudioCaptureSettings::coerce(stored), std::invalid_argument) << stored.dump();
  }
}

TEST(AudioCaptureSettings, KeyFormHasExactlyTheTenFieldsInOrder) {
  const Json form = AudioCaptureSettings::coerce(Json{{"extra", 1}, {"decay", 0.5}}).to_json();
  std::vector<std::string> keys;
  for (const auto& item : form.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"amplitude", "smoothing", "decay", "normalize_offset", "normalize_ratio",
                                            "filter_constant", "average_mode", "music_intensity", "music_contrast",
                                            "music_decay"}));
  // Json compares 12 and 12.0 as equal, so the table cannot see the stored type; it is checked
  // here.
  EXPECT_TRUE(form["smoothing"].is_number_integer());
}

TEST(AudioAnalyzerSettings, FailedSetKeepsThePreviousRecordAndReadsAreCopies) {
  AudioAnalyzer analyzer(32, {std::make_shared<testing::FakeAudioSystem>(),
                              std::make_shared<testing::FakePortAudioBackend>()});
  analyzer.set_capture_settings(Json{{"decay", 0.5}});
  // The readable decay of 0.1 travels with an unreadable amplitude. Nothing of the call may be
  // applied, so the next read still finds 0.5.
  EXPECT_THROW(analyzer.set_capture_settings(Json{{"amplitude", "loud"}, {"decay", 0.1}}), std::invalid_argument);
  Json read = analyzer.get_capture_settings();
  EXPECT_EQ(read["decay"], 0.5);
  read["decay"] = 0.9;
  EXPECT_EQ(analyzer.get_capture_settings()["decay"], 0.5);

  // A record filled in by code can hold values out of range, so this overload clamps as well, and
  // it leaves the caller's record at 9.0.
  AudioCaptureSettings outside;
  outside.amplitude = 9.0;
  analyzer.set_capture_settings(outside);
  EXPECT_EQ(analyzer.get_capture_settings()["amplitude"], 5.0);
  EXPECT_EQ(outside.amplitude, 9.0);
  // Null stands for the defaults here too, as it does in coerce().
  analyzer.set_capture_settings(Json());
  EXPECT_EQ(analyzer.get_capture_settings(), AudioCaptureSettings{}.to_json());
}

}  // namespace
}  // namespace brilvane
