/*
 * Reads the trace lines once into rescans and sends, then looks for the send each rescan may have
 * held up. A line's t is taken as the end of its rescan or send, so starts and the end of a wait
 * are worked out by subtraction. Pairing looks only at end times; four timing tests then decide
 * whether the pair counts as a hold. The longest hold is picked from that same list, so both
 * results follow one set of rules.
 */
#include "diag/probes/rescan_holds.h"

#include <algorithm>
#include <optional>

#include "diag/probes/trace_values.h"

namespace brilvane {
namespace {

struct Rescan {
  double end_t_ms;
  double ms;
};

struct Send {
  double end_t_ms;
  double total_ms;
  double own_ms;  // the send's writes and pause: what it spends on its own
  double wait_ms;
};

bool is_line_of(const std::string& line, const char* marker) { return line.find(marker) != std::string::npos; }

}  // namespace

std::vector<RescanHold> diag_rescan_holds(const std::vector<std::string>& lines) {
  std::vector<Rescan> rescans;
  std::vector<Send> sends;
  for (const std::string& line : lines) {
    const std::optional<double> t = diag_line_value(line, "t");
    if (!t) continue;
    if (is_line_of(line, "[trace:hid_refresh]")) {
      // A missing or unreadable ms becomes 0 and the rescan is dropped: the share and margin tests
      // need a real length.
      const double ms = diag_line_value(line, "ms").value_or(0.0);
      if (ms > 0.0) rescans.push_back({*t, ms});
    } else if (is_line_of(line, "[trace:ambient]")) {
      const std::optional<double> total = diag_line_value(line, "total_ms");
      if (!total) continue;
      const double own = diag_line_value(line, "pause_ms").value_or(0.0) +
                         diag_line_value(line, "tx02_ms").value_or(0.0) +
                         diag_line_value(line, "tx03_ms").value_or(0.0);
      // For example, total 30 with pause 4, tx02 3 and tx03 3 gives own 10 and wait 20; the floor
      // covers parts that add up to more than the total.
      sends.push_back({*t, *total, own, std::max(0.0, *total - own)});
    }
  }

  std::vector<RescanHold> holds;
  for (const Rescan& rescan : rescans) {
    // The send that went out first once the rescan let go of the port.
    const Send* next = nullptr;
    for (const Send& send : sends) {
      // Looks at every send, so the lines need not be in time order; on equal end times the first
      // one read stays.
      if (send.end_t_ms >= rescan.end_t_ms && (!next || send.end_t_ms < next->end_t_ms)) next = &send;
    }
    if (!next) continue;
    // The fixed 5 ms decides up to a rescan of 50 ms; above that the share does, so 800 ms allows
    // 80 ms.
    const double margin_ms = std::max(RESCAN_HOLD_WAIT_MARGIN_MS, RESCAN_HOLD_WAIT_MARGIN_SHARE * rescan.ms);
    const bool waiting_as_it_ended =
        next->end_t_ms - next->total_ms <= rescan.end_t_ms + RESCAN_HOLD_TRACE_RESOLUTION_MS;
    // Own time is counted as coming last, so end less own is when the wait stopped: with the
    // rescan's line at 1000, a send ending at 1015 with own 8 stopped waiting 7 ms after it.
    const bool wait_ended_with_it = next->end_t_ms - next->own_ms - rescan.end_t_ms <= margin_ms;
    const bool waited_through = next->wait_ms >= RESCAN_HOLD_MIN_SHARE * rescan.ms;
    const bool waited_for_it = next->wait_ms <= rescan.ms + margin_ms;
    if (waiting_as_it_ended && wait_ended_with_it && waited_through && waited_for_it)
      holds.push_back({rescan.ms, next->wait_ms, next->end_t_ms});
  }
  return holds;
}

RescanHold diag_longest_rescan_hold(const std::vector<std::string>& lines) {
  RescanHold longest;
  for (const RescanHold& hold : diag_rescan_holds(lines)) {
    // Strictly longer, so on a tie the hold listed first stays.
    if (hold.wait_ms > longest.wait_ms) longest = hold;
  }
  return longest;
}

}  // namespace brilvane
