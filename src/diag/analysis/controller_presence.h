#pragma once
// Whether a diagnostic run had a light controller to measure, from the report's
// diagnostics.transport_status. The output checks (live trace, stutter probe, mode sweep, HID branch
// tests) measure the controller's HID output: without one they measure nothing. Pure functions;
// any thread.
#include "utils/json_convert.h"

namespace brilvane {

// Some HID output route has a connected controller (hid_connected, hid_primary_connected or
// hid_secondary_connected is set).
bool diag_hid_connected(const Json& transport_status);

// The status was read and shows no controller on any HID route. A status that was never read (a
// timed-out read has none of the keys) says nothing, and gives false.
bool diag_controller_known_missing(const Json& transport_status);

}  // namespace brilvane
