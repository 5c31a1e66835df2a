#pragma once
// The sends of the strip that a background rescan held up, read from a trace sample's own lines.
// A rescan of missing HID routes holds the port (the HID control lock) for the whole time its
// "[trace:hid_refresh]" line reports (ms=), and writes that line before it lets go; a send that
// needs the port meanwhile waits, and goes out as soon as the rescan ends. Such a send is direct
// evidence that the rescan held the strip up, however few sends the sample holds: a rescan holds
// up only the one send it meets, so the send-time percentiles of a short sample rarely show it.
//
// Pure functions; any thread.
#include <string>
#include <vector>

namespace brilvane {

// After the rescan ends, the held send still writes its packets and may pause between them; beyond
// those, its sender may wake this many milliseconds late on a machine whose every core is busy,
// and the send still counts as going out right after the rescan (inclusive).
inline constexpr double RESCAN_HOLD_WAKE_SLACK_MS = 50.0;
// A held send waited for the port through at least this share of the rescan's traced time
// (inclusive): it was waiting when the rescan began, or soon after.
inline constexpr double RESCAN_HOLD_MIN_SHARE = 0.5;
// Nor can it have waited for the rescan longer than the rescan ran, plus its own wake-up once the
// rescan let go (the time it ended later than the rescan's line and its own writes and pause, at
// most RESCAN_HOLD_WAKE_SLACK_MS), plus a margin (inclusive) for what the rescan does around its
// timing, taking the lock and writing its line, and for the time a busy machine takes the sender
// off its core while it waits: this many milliseconds or this share of the rescan, the larger. A
// longer wait was for something else: a rescan of 0.05 ms explains no wait of 20 ms.
inline constexpr double RESCAN_HOLD_WAIT_MARGIN_MS = 5.0;
inline constexpr double RESCAN_HOLD_WAIT_MARGIN_SHARE = 0.1;

struct RescanHold {
  double rescan_ms = 0.0;  // the rescan's traced time
  double wait_ms = 0.0;    // the held send's time spent neither writing nor pausing: its wait for the port
  double end_t_ms = 0.0;   // when the held send ended (its line's t=)
};

// The holds in `lines`, in the order of the rescans: each traced rescan with a time (ms= above 0)
// paired with the ambient send that ended first at or after the rescan's line, when that send ended
// within its own writes, pause and RESCAN_HOLD_WAKE_SLACK_MS of the rescan's end and waited for at
// least RESCAN_HOLD_MIN_SHARE of the rescan and at most the rescan, its wake-up and the margin
// (RESCAN_HOLD_WAIT_MARGIN_MS or RESCAN_HOLD_WAIT_MARGIN_SHARE of the rescan, the larger). A send's wait is its total_ms less its pause_ms and its tx02_ms and
// tx03_ms (a field a line lacks counts as 0), at least 0.
std::vector<RescanHold> diag_rescan_holds(const std::vector<std::string>& lines);

// The hold whose send waited longest; all zeros when there is none.
RescanHold diag_longest_rescan_hold(const std::vector<std::string>& lines);

}  // namespace brilvane
