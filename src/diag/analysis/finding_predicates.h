#pragma once
// Four small tests the findings build rests on: whether a problem was found at all, whether a
// visible HID device looks like a receiver, mouse, keyboard, video or motherboard-lighting device,
// whether the isolation tests concluded that the primary HID route alone produces trace, and whether
// a set of trace metrics holds any HID output timing. Pure functions; any thread.
#include <array>
#include <string_view>

#include "utils/json_convert.h"

namespace brilvane {

// Words in a HID device's lower-cased product and manufacturer names that mark it as something other
// than a light controller (receivers, input devices, video grabbers, motherboard lighting).
inline constexpr std::array<std::string_view, 8> RISKY_HID_TOKENS = {
    "receiver", "logitech", "mouse", "keyboard", "aura", "video", "macrosilicon", "wireless"};

// True when some finding's `severity` is exactly "critical" or "suspect" (case-sensitive; a finding
// without one is no problem). `findings` is a list of finding records.
bool diag_any_problem_finding(const Json& findings);

// True when one of RISKY_HID_TOKENS occurs anywhere in `low`, also inside a longer word. The caller
// passes lower-case text (product string, a blank, manufacturer string).
bool diag_is_risky_hid_text(std::string_view low);

// True when some isolation conclusion is named exactly "primary_hid_only_trace", whatever its result.
bool diag_has_primary_only_conclusion(const Json& conclusions);

// True when the `count` of "ambient_gap_ms", "ambient_tx02_ms" or "ambient_tx03_ms" in `metrics` (a
// record of millisecond summaries by metric name) is set; the other metrics are not looked at.
bool diag_any_hid_write_trace(const Json& metrics);

}  // namespace brilvane
