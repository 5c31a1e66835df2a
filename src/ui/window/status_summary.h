#pragma once
// What the status bar shows, as pure functions of plain values: the log marquee (a window of 120
// characters moving one character to the left per tick through the recent log lines and a
// four-space gap) and the one-line summary of the output state (frame rate, running or stopped,
// mode, capture source and back-end, HID routes and counts, OpenRGB when the build has it).
// Any thread.
#include <QString>
#include <optional>
#include <string>

#include "utils/json_convert.h"
#include "ui/text/text_table.h"

namespace brilvane {

inline constexpr int MARQUEE_WIDTH = 120;
inline constexpr const char* MARQUEE_GAP = "    ";

struct MarqueeFrame {
  QString text;    // what the log line shows
  int offset = 0;  // the scroll position to keep for the next tick
};

// One tick of the marquee over `source` from the scroll position `offset`. An empty source shows
// nothing and keeps the offset. Otherwise the offset moves on by one character, modulo the length
// of the source and the gap (so a new, shorter text goes on from where the old one stood), and the
// text shows at most 120 characters of the doubled source-and-gap from there. Characters are code
// points: a character outside the basic plane is never cut in half.
MarqueeFrame marquee_step(const QString& source, int offset);

// The values the summary is made of.
struct StatusSummaryInput {
  double fps = 0.0;
  bool running = false;
  QString mode_caption;  // already with "ALL-" in front while control-all is on
  std::string capture_source = "auto";
  std::string capture_backend = "none";
  bool hid_on = false;
  long long identified = 0;
  long long filtered = 0;
  long long failed = 0;
  std::optional<bool> openrgb_on;  // none: the build has no OpenRGB, and the summary says nothing of it
  bool openrgb_waiting = false;     // off, and its server is being waited for
};

// The input taken from the controller's capture and transport status records: absent fields take
// their defaults ("auto", "none", off, 0); counts are whole numbers, fractions truncated; the
// OpenRGB state only when `openrgb_in_build`. `fps`, `running` and `mode_caption` are left for the
// caller.
StatusSummaryInput status_summary_input(const Json& capture_status, const Json& transport_status,
                                        bool openrgb_in_build);

// "FPS " + the rate as "%4.1f" (0.0 while not running), then the state, mode, capture, HID and
// (when the build has it) OpenRGB parts, with the labels and words of `t` (keys summary_status, summary_mode,
// summary_capture, summary_hid, summary_openrgb, running, stopped, on, off; each must be in `t`).
// Not trimmed: without OpenRGB it ends in three spaces.
QString status_summary_text(const StatusSummaryInput& input, const TextTable& t);

}  // namespace brilvane
