#pragma once
// The trace lines of a branch-test run made the way the controller makes them, for tables of whole
// runs: the strip's sender and the background rescan of a missing LED bar sharing one port.
//  - The sender starts a frame every 1000 / hz ms on its grid: a colour packet, its 10 ms pause,
//    the second packet. A send that ends late starts the next frame on the first grid point after.
//  - From `first_rescan_ms` on, a rescan every second that ends within the run holds the port for
//    `rescan_ms`; it writes its line, then lets go. A packet due meanwhile waits for it. Right
//    after each rescan something else may hold the port for `held_after_rescan_ms` more.
//  - The trace writer lets an ambient line through at most every 250 ms, and a send that waited
//    half its frame or more for the port always; every rescan line. Each ambient line ends with
//    the count of sends so far (`first_send_count` before the run).
#include <string>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane::testing {

struct StripTimeline {
  double hz = 30.0;
  double write_ms = 0.01;           // each colour packet's write
  double rescan_ms = 0.0;           // 0.0: no rescan runs
  double first_rescan_ms = 300.0;   // after the run's start
  double rescan_after_frame_ms = 0.02;  // how long after a frame's first packet each rescan begins
  double held_after_rescan_ms = 0.0;    // the port held by something else right after each rescan
  double cap = 0.0;                 // the fps_cap the lines carry
  double start_ms = 40000.0;        // the controller's clock when the run starts
  double duration_ms = 2000.0;
  int first_send_count = 1200;      // the sends the controller made before the run
};

std::vector<std::string> strip_timeline_lines(const StripTimeline& timeline);

// A DiagProbeRun of the lines, as the branch tests make it (sample and summary), in screen mode.
Json strip_timeline_run(const StripTimeline& timeline);

}  // namespace brilvane::testing
