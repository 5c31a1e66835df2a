#pragma once
// The ambient controller's frame as the two colour-segment reports (0x02: pixels 0-18, 0x03:
// pixels 19-37), and the payload tasks that carry power-on, set-mode and colour reports to the
// combined HID worker.
//
// Pure functions; any thread. The layout map's edge-count source is read once per call.
#include <string>
#include <utility>
#include <vector>

#include "app/ambient/ambient_layout_fit.h"
#include "app/controller/group_state.h"
#include "app/output/hid_payload_task.h"
#include "app/controller/output_gamma.h"

namespace brilvane {

// Pause the worker keeps after each colour report, so 0x03 follows 0x02 by at least 10 ms.
inline constexpr double AMBIENT_SEGMENT_PACKET_INTERVAL_S = 0.01;

// A rendered screen, palette or scene frame made ready for the controller: LED gamma, fitted to
// 38 pixels, then the group brightness (the effect itself renders at full brightness).
LedFrame ambient_color_frame(LedFrame rendered, const OutputGamma& gamma, double brightness);

struct AmbientColorPackets {
  std::vector<std::vector<uint8_t>> packets;  // the 0x02 report, then the 0x03 report
  std::vector<std::string> labels;            // "0x02", "0x03"
};

// With `apply_layout_map` the frame goes through the installation's layout map (fitted to 38 and,
// on three edges, squeezed onto 26 pixels); without it, it is only fitted to 38 pixels.
AmbientColorPackets _ambient_color_packets(LedFrame frame, const AmbientLayoutFit& layout,
                                           bool apply_layout_map = true);

// One-shot power-on task ("ambient_power_on", untraced).
HIDPayloadTaskPtr ambient_power_on_task();
// One-shot set-mode task ("ambient_mode", untraced) carrying the signature's three values.
HIDPayloadTaskPtr ambient_set_mode_task(const AmbientModeSignature& signature);

// Repeat period of the colour task: 1 / default rate, lengthened (never shortened) by a cap above
// 0.0; both rates count as at least 1 frame per second.
double ambient_frame_interval_s(double default_fps, double cap);

struct AmbientColorTaskInfo {
  std::string ui_mode;
  bool capture_on = false;  // a screen frame was passed this frame
  double render_ms = 0.0;
  double fps_cap = 0.0;     // the compatibility cap in force; 0.0 when none is (the diagnosis reads it so)
  double interval_s = 0.0;  // 0.0 in palette mode (a one-shot task)
};

// The frame's colour task: label "ambient:<mode>", trace tag "ambient" and the trace fields mode,
// capture ("on"/"off"), render_ms (three decimals) and fps_cap (one decimal), in that order.
HIDPayloadTaskPtr ambient_color_task(AmbientColorPackets packets, const AmbientColorTaskInfo& info);

}  // namespace brilvane
