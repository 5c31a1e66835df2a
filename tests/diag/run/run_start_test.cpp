// What the window takes when a run starts: the whole-run limit from the environment and the
// snapshot of its state.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "diag/run/auto_diag_timeout.h"
#include "diag/run/diag_snapshot.h"
#include "support/german_numeric_locale.h"
#include "support/required_service.h"

namespace brilvane {
namespace {

TEST(AutoDiagTimeout, WholeSecondsClampedToTenAndOneHundredTwenty) {
  // An unset variable and one without a whole number both give 60. Blanks around the number and a
  // plus sign are accepted, but "45.5" and "1e2" are refused as a whole rather than read up to the
  // first odd character. Numbers too long for an integer still count as numbers: they go to the
  // limit on their side, 120 or 10, not to the default.
  const struct {
    std::optional<std::string> value;
    int seconds;
  } cases[] = {{std::nullopt, 60},
               {"45", 45},
               {" 45\t", 45},
               {"+45", 45},
               {"5", 10},
               {"-20", 10},
               {"500", 120},
               {"45.5", 60},
               {"1e2", 60},
               {"abc", 60},
               {"", 60},
               {"  ", 60},
               {"10", 10},
               {"120", 120},
               {"99999999999999999999", 120},
               {"-99999999999999999999", 10}};
  for (const auto& c : cases) EXPECT_EQ(auto_diag_timeout_for(c.value), c.seconds) << c.value.value_or("(unset)");
}

// The values differ from one another where they could be mixed up: the main mode is "palette"
// while the strip's group mode is "screen". The game_fps_opt flag is not set here, so the snapshot
// shows its default.
DiagWindowFacts sample_facts() {
  DiagWindowFacts facts;
  facts.capture_source = "dxgi";
  facts.display_index = 1;
  facts.display_label = "Display 2";
  facts.sample_mode = "full";
  facts.main_mode = "palette";
  facts.active_group = "desk_ambient";
  facts.debug_console = true;
  facts.language = "system";
  facts.group_modes = {{"monitor_strip", "screen"}};
  facts.power_on = true;
  facts.controller_status = "running";
  // Exactly representable in binary, so the rounding to two decimals has a true half to settle;
  // the snapshot shows 29.88.
  facts.fps = 29.875;
  facts.window_rect = {10, 20, 1280, 800};
  facts.brightness = 80;
  facts.music_source = "pc";
  facts.audio_output_index = 3;
  facts.screen_speed = "fast";
  facts.output_rate_hz = 30;
  facts.control_all_default = true;
  facts.control_all_checked = false;
  facts.debug_line_count = 17;
  return facts;
}

TEST(DiagSnapshot, KeysInOrderWithTheWindowContext) {
  // The ratio comes from the settings, not from the window facts, and changes its name from
  // edge_sample_ratio to edge_ratio.
  const Json snapshot = make_diag_snapshot(sample_facts(), Json{{"edge_sample_ratio", 0.15}});
  // Comparing the dumped text also catches a key that moved, or a number that changed its type.
  // Several facts appear twice, at the top level and under a ui_ name in ui_context, and both
  // places must agree.
  EXPECT_EQ(snapshot.dump(),
            R"({"capture_source":"dxgi","display_index":1,"edge_ratio":0.15,"main_mode":"palette",)"
            R"("active_group":"desk_ambient","debug_console":true,"ui_context":{"ui_language":"system",)"
            R"("ui_main_mode":"palette","ui_active_group":"desk_ambient","ui_group_modes":{"monitor_strip":"screen"},)"
            R"("ui_power_on":true,"ui_controller_status":"running","ui_last_fps":29.88,)"
            R"("ui_window_rect":[10,20,1280,800],"ui_brightness_slider":80,"ui_sample_mode":"full",)"
            R"("ui_capture_source_selected":"dxgi","ui_display_index":1,"ui_display_label":"Display 2",)"
            R"("ui_music_source":"pc","ui_audio_output_index":3,"ui_flags":{"game_fps_opt":false,)"
            R"("debug_console":true,"screen_speed":"fast","output_rate_hz":30,"control_all_default":true,)"
            R"("control_all_checked":false},"debug_line_count":17}})");
}

// A function of its own so that the same cases run under the default locale and under the German
// one. Null, 0, false and the empty string count as not set and give 0.1; text is read with the
// blanks around it dropped, and the integer 1 comes out as the double 1.0.
void expect_edge_ratio_defaults_when_empty_and_refuses_what_is_no_number() {
  const struct {
    Json settings;
    double ratio;
  } cases[] = {{Json::object(), 0.1},
               {{{"edge_sample_ratio", nullptr}}, 0.1},
               {{{"edge_sample_ratio", 0}}, 0.1},
               {{{"edge_sample_ratio", false}}, 0.1},
               {{{"edge_sample_ratio", ""}}, 0.1},
               {{{"edge_sample_ratio", " 0.2 "}}, 0.2},
               {{{"edge_sample_ratio", 1}}, 1.0}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(make_diag_snapshot(DiagWindowFacts{}, c.settings)["edge_ratio"].get<double>(), c.ratio)
        << c.settings.dump();
  }
  // Text that is not a number throws instead of falling back to 0.1, so callers must be ready for
  // std::invalid_argument.
  EXPECT_THROW(make_diag_snapshot(DiagWindowFacts{}, {{"edge_sample_ratio", "wide"}}), std::invalid_argument);
  // A reader that follows the locale would take this as 0.15 under a decimal comma; it has to be
  // refused there too.
  EXPECT_THROW(make_diag_snapshot(DiagWindowFacts{}, {{"edge_sample_ratio", "0,15"}}), std::invalid_argument);
}

TEST(DiagSnapshot, EdgeRatioDefaultsWhenEmptyAndRefusesWhatIsNoNumber) {
  expect_edge_ratio_defaults_when_empty_and_refuses_what_is_no_number();
}

// The window runs with the desktop's locale: a ratio stored as text still reads with its point.
TEST(DiagSnapshot, EdgeRatioReadsTheSameUnderADecimalCommaLocale) {
  // Must stay in scope until the last check, since the calls below are to run under this locale.
  testing::ScopedGermanNumericLocale german;
  BRILVANE_NEEDS_SERVICE(!german.active(), "no German locale can be made here");
  expect_edge_ratio_defaults_when_empty_and_refuses_what_is_no_number();
  // A parser bound to the locale, such as strtod, would stop at the point and return 0.
  EXPECT_DOUBLE_EQ(make_diag_snapshot(DiagWindowFacts{}, {{"edge_sample_ratio", "0.15"}})["edge_ratio"].get<double>(), 0.15);
}

TEST(DiagSnapshot, AbsentWidgetsAndValuesTakeTheirStandIns) {
  DiagWindowFacts facts;           // a window without the optional boxes and buttons
  facts.capture_source = nullptr;  // a box without a current item
  const Json context = make_diag_snapshot(facts, Json::object())["ui_context"];
  // An absent audio index stays null, while an absent sample mode or capture source becomes an
  // empty string.
  EXPECT_TRUE(context["ui_audio_output_index"].is_null());
  EXPECT_EQ(context["ui_sample_mode"], "");
  EXPECT_EQ(context["ui_capture_source_selected"], "");
  EXPECT_EQ(context["ui_flags"]["control_all_checked"], false);
  // Compared as text because a JSON integer 0 would equal 0.0; the dump proves that the value is
  // written as a float.
  EXPECT_EQ(context["ui_last_fps"].dump(), "0.0");
  // Facts left at their defaults give "auto" at the top level, a different case from the null
  // source set above.
  EXPECT_EQ(make_diag_snapshot(DiagWindowFacts{}, Json::object())["capture_source"], "auto");
}

}  // namespace
}  // namespace brilvane
