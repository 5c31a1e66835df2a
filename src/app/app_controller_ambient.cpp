// AppController: group frames, gamma and the ambient controller's frame task.
//
// The group renders, the LED split, frame fitting and gamma are complete; the ambient task is the
// least that drives a controller (power-on once, the 38-pixel frame as two colour-segment reports,
// palette sent once per request, nothing while the controller plays its own microphone). Mode
// signatures, installation fitting, frame-rate caps and the palette crossfade come with the
// ambient pipeline work.
#include <algorithm>
#include <cmath>

#include "app/app_controller.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

// Looks up each channel on its own. Without a table, the frame passes through unchanged.
LedFrame apply_lut(const LedFrame& frame, const std::shared_ptr<const GammaLut>& lut) {
  if (!lut || frame.empty()) return frame;
  LedFrame out;
  out.reserve(frame.size());
  for (const Rgb& c : frame) out.push_back(Rgb{(*lut)[c.r], (*lut)[c.g], (*lut)[c.b]});
  return out;
}

}  // namespace

LedFrame AppController::_apply_led_gamma(const LedFrame& frame) const { return apply_lut(frame, _output_gamma_lut.load()); }

LedFrame AppController::_apply_openrgb_gamma(const LedFrame& frame) const {
  return apply_lut(frame, _output_gamma_lut.load());
}

// Looking up each channel separately would change the ratios between them and shift the hue, so
// one factor per pixel is applied to all three channels.
LedFrame AppController::_apply_led_gamma_preserve_hue(const LedFrame& frame) const {
  const auto lut = _output_gamma_lut.load();
  if (!lut || frame.empty()) return frame;
  LedFrame out;
  out.reserve(frame.size());
  for (const Rgb& c : frame) {
    const uint8_t peak = std::max({c.r, c.g, c.b});
    // Black has no ratio to keep, and the division by peak below would be by zero.
    if (peak == 0) {
      out.push_back(c);
      continue;
    }
    // The largest channel goes through the table; the others keep their ratio to it.
    const double factor = static_cast<double>((*lut)[peak]) / peak;
    // If the table maps 200 to 100, the factor is 0.5 and (200, 100, 50) becomes (100, 50, 25).
    const auto scale = [factor](uint8_t v) {
      return static_cast<uint8_t>(clamp_to_int(std::nearbyint(v * factor), 0, 255));
    };
    out.push_back(Rgb{scale(c.r), scale(c.g), scale(c.b)});
  }
  return out;
}

// Shares the LEDs in proportion to the two hints and returns the monitor part first. With hints of
// 30 and 10, 20 LEDs become 15 and 5. The two parts add up to total_leds when it is positive.
std::pair<int, int> AppController::_split_primary_leds(int total_leds) const {
  if (total_leds <= 0) return {0, 0};
  if (total_leds == 1) return {1, 0};
  // Hints below 1 count as 1, so the sum in the division cannot be zero.
  const double monitor_hint = std::max(1, _group_led_hints.at("monitor_strip"));
  const double wireless_hint = std::max(1, _group_led_hints.at("wireless_sub"));
  const double share = std::nearbyint(total_leds * monitor_hint / (monitor_hint + wireless_hint));
  // From two LEDs up, both sides keep at least one: hints of 100 and 1 with 2 LEDs round to 2 and
  // are clamped to 1, giving 1 and 1.
  const int monitor = static_cast<int>(clamp_to_int(share, 1, total_leds - 1));
  return {monitor, total_leds - monitor};
}

// Cuts surplus pixels off the end or appends Rgb{} pixels there; the frame is not rescaled. A
// total of zero or less gives an empty frame.
LedFrame AppController::_fit_frame(const LedFrame& frame, int total_leds) {
  if (total_leds <= 0) return {};
  LedFrame out(frame.begin(), frame.begin() + std::min<ptrdiff_t>(static_cast<ptrdiff_t>(frame.size()), total_leds));
  out.resize(static_cast<size_t>(total_leds), Rgb{});
  return out;
}

LedFrame AppController::_render_group_frame(std::string_view group_key, int total_leds,
                                            const std::optional<ScreenFrame>& screen,
                                            const std::optional<BandSpectrum>& audio) const {
  // The key must name a group that has a state, since it is dereferenced directly. Holding the
  // pointer keeps mode_params valid while the engine reads it.
  const auto state = group_state(group_key);
  const Rgb color = state->solid_color;
  return effect_engine->render(state->mode, total_leds, screen ? &*screen : nullptr,
                               state->mode == "wave" && audio ? &*audio : nullptr, &state->mode_params, state->speed,
                               state->brightness, {color.r, color.g, color.b});
}

// An explicit "transport_ui_mode" wins when it is one of the four known names, in any case and
// with spaces around it. Other text is ignored and the mode is derived from the group's own mode,
// so "wave" gives "music" and an unlisted effect gives "palette".
std::string AppController::_ambient_ui_mode(std::string_view group_key) const {
  const auto state = group_state(group_key);
  if (!state) return "screen";
  const Json& params = state->mode_params;
  if (params.is_object()) {
    if (const auto found = params.find("transport_ui_mode"); found != params.end() && !found->is_null()) {
      const std::string ui_mode = lower(trim(text_of(*found)));
      if (ui_mode == "screen" || ui_mode == "music" || ui_mode == "palette" || ui_mode == "scene") return ui_mode;
    }
  }
  if (state->mode.empty() || state->mode == "screen") return "screen";
  return state->mode == "wave" ? "music" : "palette";
}

// Sets a flag that _build_ambient_task consumes, so several requests before the next build lead to
// one palette frame.
void AppController::request_palette_hid_send() { _ambient_palette_send_requested = true; }

HIDPayloadTaskPtr AppController::ambient_color_task(const LedFrame& frame, const std::string& label,
                                                    double interval_s) {
  // Fitting first guarantees the full pixel count, so the split into two segments holds for short
  // or empty input too.
  const LedFrame fitted = _fit_frame(frame, static_cast<int>(AMBIENT_TOTAL_PIXELS));
  const auto middle = fitted.begin() + static_cast<ptrdiff_t>(AMBIENT_SEGMENT_PIXELS);
  auto task = std::make_shared<HIDPayloadTask>();
  task->packets = {build_color_segment_packet(0, std::span<const Rgb>(fitted.begin(), middle)),
                   build_color_segment_packet(1, std::span<const Rgb>(middle, fitted.end()))};
  // _on_hid_worker_sent finds the send times by these exact labels, in the order of the packets.
  task->packet_labels = {"0x02", "0x03"};
  task->interval_s = interval_s;
  task->packet_interval_s = AMBIENT_SEGMENT_PACKET_INTERVAL_S;
  task->label = label;
  task->trace_tag = "ambient";
  // "ambient:music" gives "music". Without a colon, npos + 1 wraps to 0 and the whole label is
  // kept.
  task->trace_fields = Json{{"mode", label.substr(label.find(':') + 1)}};
  return task;
}

HIDPayloadTaskPtr AppController::_build_ambient_task(const DevicePtr& device, const std::optional<ScreenFrame>& screen,
                                                     const std::optional<BandSpectrum>& audio) {
  if (!device) return nullptr;
  try {
    // Queued ahead of the mode checks, so power-on goes out even when no colour task follows. The
    // flag records that the task was queued, not that the report arrived.
    if (!_ambient_power_on) {
      auto power_on = std::make_shared<HIDPayloadTask>();
      power_on->packets = {build_power_packet(true)};
      power_on->packet_labels = {"power"};
      power_on->label = "ambient_power_on";
      _combined_hid_worker->enqueue_priority(std::move(power_on));
      _ambient_power_on = true;
    }
    const std::string ui_mode = _ambient_ui_mode("monitor_strip");
    if (ui_mode == "music" && _ambient_music_uses_controller_mic("monitor_strip")) return nullptr;
    const bool palette = ui_mode == "palette";
    // Reads and clears the request in one step, so a request that comes in after this line is kept
    // for a later build.
    if (palette && !_ambient_palette_send_requested.exchange(false)) return nullptr;
    // In screen mode the strip shows the edges of the captured display, sampled per segment.
    const LedFrame frame = _apply_led_gamma_preserve_hue(
        ui_mode == "screen" && screen ? ambient_mapper->sample_screen(*screen)
                                      : _render_group_frame("monitor_strip", static_cast<int>(AMBIENT_TOTAL_PIXELS), screen, audio));
    if (ui_mode == "music" && !_ambient_music_uses_controller_mic("monitor_strip")) {
      // The preview receives the frame after gamma, the same one that goes into the task.
      _store_latest_music_preview_frame(frame);
    }
    // Palette frames carry no repeat interval because each request asks for one send; the other
    // modes use one frame period.
    return ambient_color_task(frame, "ambient:" + ui_mode, palette ? 0.0 : frame_period_s());
  } catch (...) {
    // Power and mode are sent again with the next task.
    _ambient_power_on = false;
    _ambient_last_mode_signature.reset();
    return nullptr;
  }
}

}  // namespace brilvane
