/*
 * Simulates one run by arithmetic alone, with no threads, sleeping or real port. Rescans are laid
 * out first as intervals in which the port is held; the send loop then walks the frame grid and
 * pushes each packet past those intervals. Both passes add lines tagged with their time, which
 * serves to sort them and is then dropped, so callers get plain text in time order. The run
 * function passes that text to the diagnostic builders for the sample and summary. The rate must
 * be above zero, since the frame length is divided out of it.
 */
#include "strip_timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "diag/probes/hid_branch_tests.h"
#include "diag/probes/live_traces.h"
#include "diag/probes/probe_runtime.h"
#include "utils/number_text.h"

namespace brilvane::testing {
namespace {

constexpr double PAUSE_MS = 10.0;
constexpr double AMBIENT_TRACE_INTERVAL_MS = 250.0;
// Keeps the port held a moment past the rescan's own line, so a packet that waited ends later than
// that line and sorts after it, even with a write time of zero.
constexpr double RELEASE_AFTER_LINE_MS = 0.001;

// A time the port is held: by a rescan, or by something else right after one.
struct PortHeld {
  double begin_ms;
  double end_ms;
};

struct Line {
  double t_ms;
  std::string text;
};

std::string fixed(double value) { return format_fixed(value, 3); }

}  // namespace

std::vector<std::string> strip_timeline_lines(const StripTimeline& timeline) {
  const double frame_ms = 1000.0 / timeline.hz;
  const double end_of_run = timeline.start_ms + timeline.duration_ms;
  std::vector<Line> lines;

  std::vector<PortHeld> held;
  if (timeline.rescan_ms > 0.0) {
    // The end test uses the time before it is snapped to the grid, and is strict. With a first
    // rescan at 300 ms in a 2000 ms run, 600 ms rescans fit twice (1300 + 600 = 1900), 800 ms ones
    // once (1300 + 800 = 2100).
    for (double at = timeline.first_rescan_ms; at + timeline.rescan_ms < timeline.duration_ms; at += 1000.0) {
      // The rescan begins just after a frame of the sender's grid began.
      const double begin = timeline.start_ms + std::round(at / frame_ms) * frame_ms + timeline.rescan_after_frame_ms;
      // With the default times the first rescan begins at 40300.020, inside the pause after the
      // packet written by 40300.010, so the second packet is the one that waits.
      const double end = begin + timeline.rescan_ms;
      held.push_back({begin, end + RELEASE_AFTER_LINE_MS});
      if (timeline.held_after_rescan_ms > 0.0)
        held.push_back({end + RELEASE_AFTER_LINE_MS, end + RELEASE_AFTER_LINE_MS + timeline.held_after_rescan_ms});
      lines.push_back({begin, "[trace:hid_refresh_begin] t=" + fixed(begin) + "ms primary=1 secondary=0 secondary_expected=1"});
      lines.push_back({begin + timeline.rescan_ms, "[trace:hid_refresh] t=" + fixed(begin + timeline.rescan_ms) +
                                                      "ms changed=0 ms=" + fixed(timeline.rescan_ms) +
                                                      " primary=1 secondary=0 secondary_expected=1 failed=1"});
    }
  }
  // When a packet due at `t` gets the port.
  const auto port_free_at = [&](double t) {
    // One pass is enough while rescans don't overlap: holds are stored in time order, and a time
    // moved to the end of one hold equals the start of the hold right after it, which then moves
    // it on.
    for (const PortHeld& hold : held) {
      if (t >= hold.begin_ms && t < hold.end_ms) t = hold.end_ms;
    }
    return t;
  };

  double last_emit = -std::numeric_limits<double>::infinity();
  double last_end = 0.0;
  int sends = timeline.first_send_count;
  for (double start = timeline.start_ms; start < end_of_run;) {
    const double first = port_free_at(start) + timeline.write_ms;
    const double end = port_free_at(first + PAUSE_MS) + timeline.write_ms;
    const double total = end - start;
    // What remains is the waiting of both packets together. An 800 ms rescan at the default times
    // gives a total of 800.031 and a wait of 790.011, far above the 16.667 ms limit at 30 Hz.
    const double wait = total - PAUSE_MS - 2 * timeline.write_ms;
    const bool held_up = wait >= 0.5 * frame_ms;
    // Counted before the filter, so sends without a line still show as a jump in the next line's
    // count.
    ++sends;
    if (end - last_emit >= AMBIENT_TRACE_INTERVAL_MS || held_up) {
      // A held-up line leaves the 250 ms interval running from the last ordinary line.
      if (!held_up) last_emit = end;
      const double gap = last_end > 0.0 ? end - last_end : -1.0;
      lines.push_back({end, "[trace:ambient] t=" + fixed(end) + "ms mode=screen capture=on render_ms=0.300 fps_cap=" +
                                format_fixed(timeline.cap, 1) + " gap_ms=" + fixed(gap) + " total_ms=" + fixed(total) +
                                " tx02_ms=" + fixed(timeline.write_ms) + " tx03_ms=" + fixed(timeline.write_ms) +
                                " pause_ms=" + fixed(PAUSE_MS) + " sends=" + std::to_string(sends)});
    }
    last_end = end;
    // The next frame is due on the grid; a late send lands on the first grid point after it ended.
    start += frame_ms * std::max(1.0, std::ceil((end - start) / frame_ms));
  }
  // At equal times the stable sort keeps rescan lines ahead of ambient ones, because they were
  // added first.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.t_ms < b.t_ms; });
  std::vector<std::string> texts;
  for (Line& line : lines) texts.push_back(std::move(line.text));
  return texts;
}

Json strip_timeline_run(const StripTimeline& timeline) {
  Json sample = diag_trace_sample(timeline.duration_ms / 1000.0, strip_timeline_lines(timeline));
  // Must come before the return, which moves the sample away.
  Json summary = diag_hid_branch_summary(sample, "screen", timeline.cap);
  return diag_probe_run("x", std::move(sample), std::move(summary));
}

}  // namespace brilvane::testing
