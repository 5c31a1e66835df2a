#pragma once
// The displays of an X screen as RandR lists them (active monitors, server order), the outputs
// behind them, and the outputs' EDID.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <xcb/randr.h>

#include "platform/linux/x11_connection.h"
#include "platform/screen_capture.h"

namespace brilvane {

struct RandrMonitor {
  MonitorRect rect;
  bool primary = false;
  std::string name;                         // the monitor's own name
  std::vector<xcb_randr_output_t> outputs;  // may be empty for a user-defined monitor
};

// Active monitors; empty when the server has no RandR 1.5. When the server marks no monitor as
// primary, the first one is. Throws CaptureFailure when the request fails on a live connection.
std::vector<RandrMonitor> list_randr_monitors(const X11Connection& x11);

// The displays a capture context offers: the RandR monitors, or the whole screen as the one
// display when RandR lists none.
std::vector<MonitorRect> display_rects(const X11Connection& x11);

std::string randr_output_name(const X11Connection& x11, xcb_randr_output_t output);
std::optional<xcb_randr_output_t> find_randr_output(const X11Connection& x11, const std::string& name);
// The output's "EDID" property; empty when it has none.
std::vector<uint8_t> randr_output_edid(const X11Connection& x11, xcb_randr_output_t output);

}  // namespace brilvane
