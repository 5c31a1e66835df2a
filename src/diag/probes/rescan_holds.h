#pragma once
// The sends of the strip that a background rescan held up, read from a trace sample's own lines.
// A rescan of missing HID routes holds the port (the HID control lock) for the whole time its
// "[trace:hid_refresh]" line reports (ms=), and writes that line before it lets go; a send that
// needs the port meanwhile waits, and goes out as soon as the rescan ends. Such a send is direct
// evidence that the rescan held the strip up, however few sends the sample holds: a rescan holds
// up only the one send it meets, so the send-time percentiles of a short sample rarely show it.
//
// A rescan can only have held a send that was already waiting when it let go of the port, and only
// for as long as it ran: the cause comes first. What the send did after the rescan ended (a wait for
// something else that took the port next, a late wake-up) is measured against the margin below and
// never widens the bound that judges it.
//
// Pure functions; any thread.
#include <string>
#include <vector>

namespace brilvane {

// The trace gives each time to the microsecond, and a send's start is its line's time less its
// total, so a send that began as the rescan let go may read this much later (inclusive).
inline constexpr double RESCAN_HOLD_TRACE_RESOLUTION_MS = 0.002;
// A held send waited for the port through at least this share of the rescan's traced time
// (inclusive): it was waiting when the rescan began, or soon after.
inline constexpr double RESCAN_HOLD_MIN_SHARE = 0.5;
// The margin (inclusive) for what the rescan does around its timing, taking the lock and writing its
// line, and for the time a busy machine keeps the waiting sender off its core: this many
// milliseconds or this share of the rescan, the larger. A held send waited no longer than the rescan
// ran plus the margin, and its wait ended no later than the margin after the rescan's line: a rescan
// of 0.05 ms explains no wait of 20 ms, nor a wait that went on 20 ms after it.
inline constexpr double RESCAN_HOLD_WAIT_MARGIN_MS = 5.0;
inline constexpr double RESCAN_HOLD_WAIT_MARGIN_SHARE = 0.1;

struct RescanHold {
  double rescan_ms = 0.0;  // the rescan's traced time
  double wait_ms = 0.0;    // the held send's time spent neither writing nor pausing: its wait for the port
  double end_t_ms = 0.0;   // when the held send ended (its line's t=)
};

// The holds in `lines`, in the order of the rescans: each traced rescan with a time (ms= above 0)
// paired with the ambient send that ended first at or after the rescan's line, when that send
//  - began (its t= less its total_ms) no later than the rescan's line, within
//    RESCAN_HOLD_TRACE_RESOLUTION_MS;
//  - waited for at least RESCAN_HOLD_MIN_SHARE of the rescan and at most the rescan and the margin
//    (RESCAN_HOLD_WAIT_MARGIN_MS or RESCAN_HOLD_WAIT_MARGIN_SHARE of the rescan, the larger);
//  - ended its wait (its t= less its writes and pause) at most the margin after the rescan's line.
// A send's wait is its total_ms less its pause_ms and its tx02_ms and tx03_ms (a field a line lacks
// counts as 0), at least 0.
std::vector<RescanHold> diag_rescan_holds(const std::vector<std::string>& lines);

// The hold whose send waited longest; all zeros when there is none.
RescanHold diag_longest_rescan_hold(const std::vector<std::string>& lines);

}  // namespace brilvane
