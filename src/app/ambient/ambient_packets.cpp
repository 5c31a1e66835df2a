/*
 * Prepares colour frames for the controller and wraps its reports as payload tasks. For colour,
 * ambient_color_frame corrects and fits the rendered pixels, _ambient_color_packets cuts them into
 * two segment reports, and ambient_color_task adds timing and trace data. Power-on and set-mode
 * tasks carry one report each. No state is kept here, so the caller decides when each task is
 * queued.
 */
#include "app/ambient/ambient_packets.h"

#include <algorithm>
#include <span>

#include "transport/protocol.h"
#include "utils/number_text.h"

namespace brilvane {
namespace {

// The split in _ambient_color_packets depends on this: after the first segment is taken, the
// remainder must be exactly one more segment.
static_assert(AmbientLayoutFit::AMBIENT_TOTAL_PIXELS == static_cast<int>(AMBIENT_TOTAL_PIXELS) &&
                  AMBIENT_TOTAL_PIXELS == 2 * AMBIENT_SEGMENT_PIXELS,
              "the mapper's pixels are the protocol's two segments");

}  // namespace

LedFrame ambient_color_frame(LedFrame rendered, const OutputGamma& gamma, double brightness) {
  // Gamma runs before brightness, so the curve acts on the levels as rendered and not on dimmed
  // ones.
  LedFrame fitted =
      AmbientLayoutFit::_fit_frame(gamma._apply_led_gamma(std::move(rendered)), AmbientLayoutFit::AMBIENT_TOTAL_PIXELS);
  return OutputGamma::_apply_ambient_brightness(std::move(fitted), brightness);
}

AmbientColorPackets _ambient_color_packets(LedFrame frame, const AmbientLayoutFit& layout, bool apply_layout_map) {
  const LedFrame fitted = apply_layout_map
                              ? layout.map_ambient_buffer_for_current_layout(std::move(frame))
                              : AmbientLayoutFit::_fit_frame(std::move(frame), AmbientLayoutFit::AMBIENT_TOTAL_PIXELS);
  const std::span<const Rgb> pixels(fitted);
  return {{build_color_segment_packet(0, pixels.first(AMBIENT_SEGMENT_PIXELS)),
           build_color_segment_packet(1, pixels.subspan(AMBIENT_SEGMENT_PIXELS))},
          {"0x02", "0x03"}};
}

HIDPayloadTaskPtr ambient_power_on_task() {
  auto task = std::make_shared<HIDPayloadTask>();
  task->packets = {build_power_packet(true)};
  task->packet_labels = {"power"};
  task->label = "ambient_power_on";
  return task;
}

HIDPayloadTaskPtr ambient_set_mode_task(const AmbientModeSignature& signature) {
  auto task = std::make_shared<HIDPayloadTask>();
  task->packets = {build_mode_packet(signature.mode, signature.music_source, signature.music_mode_id)};
  task->packet_labels = {"mode"};
  task->label = "ambient_mode";
  return task;
}

double ambient_frame_interval_s(double default_fps, double cap) {
  // A default rate of 60 with cap 30 gives 1/30 s, while cap 120 leaves 1/60 s. A cap of 0.5
  // counts as 1 and gives one second; the floor also keeps a zero rate from dividing by zero.
  const double interval = 1.0 / std::max(1.0, default_fps);
  return cap > 0.0 ? std::max(interval, 1.0 / std::max(1.0, cap)) : interval;
}

HIDPayloadTaskPtr ambient_color_task(AmbientColorPackets packets, const AmbientColorTaskInfo& info) {
  auto task = std::make_shared<HIDPayloadTask>();
  task->packets = std::move(packets.packets);
  task->packet_labels = std::move(packets.labels);
  task->interval_s = info.interval_s;
  // This spaces the two reports within a frame, separately from interval_s, which sets how often
  // the whole task repeats.
  task->packet_interval_s = AMBIENT_SEGMENT_PACKET_INTERVAL_S;
  task->label = "ambient:" + info.ui_mode;
  task->trace_tag = "ambient";
  task->trace_fields = Json::object();
  task->trace_fields["mode"] = info.ui_mode;
  task->trace_fields["capture"] = info.capture_on ? "on" : "off";
  task->trace_fields["render_ms"] = format_fixed(info.render_ms, 3);
  task->trace_fields["fps_cap"] = format_fixed(info.fps_cap, 1);
  return task;
}

}  // namespace brilvane
