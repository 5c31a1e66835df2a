#pragma once
// DiagSnapshot: the window's state when a diagnostic run starts, taken on the GUI thread so that
// the run reads no widget. The window fills DiagWindowFacts from its widgets and fields; the
// snapshot is the JSON record the run works from, its "ui_context" becoming the reports'
// "settings".
//
// Keys in this order: "capture_source", "display_index", "edge_ratio", "main_mode",
// "active_group", "debug_console", "ui_context" {"ui_language", "ui_main_mode",
// "ui_active_group", "ui_group_modes", "ui_power_on", "ui_controller_status", "ui_last_fps",
// "ui_window_rect", "ui_brightness_slider", "ui_sample_mode", "ui_capture_source_selected",
// "ui_display_index", "ui_display_label", "ui_music_source", "ui_audio_output_index", "ui_flags"
// {"game_fps_opt", "debug_console", "screen_speed", "output_rate_hz", "control_all_default",
// "control_all_checked"}, "debug_line_count"}.
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "utils/json_convert.h"

namespace brilvane {

// What the window reads for the snapshot; values marked "as stored" go in unconverted.
struct DiagWindowFacts {
  Json capture_source = "auto";           // the current item data of the capture-source box, as stored
                                          // (null: no current item; "auto" when the window has no such box)
  int display_index = 0;                  // the display box's current index (0 without the box)
  std::string display_label;              // the display box's current text ("" without the box)
  Json sample_mode;                       // the current item data of the sample-mode box, as stored (null without it)
  Json main_mode;                         // the window's main UI mode, as stored
  Json active_group;                      // the device group whose page is shown, as stored
  bool debug_console = false;             // the debug-console setting
  Json language;                          // the language setting, as stored
  Json group_modes = Json::object();      // device group -> UI mode
  bool power_on = false;                  // the power button is checked
  Json controller_status;                 // as last reported ("stopped", "running"), as stored
  double fps = 0.0;                       // the last measured frame rate
  std::array<int, 4> window_rect{};       // x, y (of the frame), width, height (of the client area)
  int brightness = 0;                     // the brightness slider
  Json music_source;                      // "pc" or "mic", as stored
  std::optional<int> audio_output_index;  // the chosen audio output; none: automatic
  bool game_fps_opt = false;
  std::string screen_speed;  // the screen-speed setting
  int output_rate_hz = 0;
  bool control_all_default = false;
  bool control_all_checked = false;  // false when the window has no control-all button
  size_t debug_line_count = 0;       // lines in the debug-line buffer
};

// The snapshot. "edge_ratio" is the settings document's "edge_sample_ratio" read as a number (a
// text holding one included), 0.1 when it is missing or empty; "ui_last_fps" is the frame rate
// rounded to 2 decimals; the sample mode and capture source selected are their texts, "" when
// empty. Throws std::invalid_argument when "edge_sample_ratio" is set but no number: the run cannot
// start then.
Json make_diag_snapshot(const DiagWindowFacts& facts, const Json& settings);

}  // namespace brilvane
