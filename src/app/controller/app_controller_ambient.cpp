// AppController: group frames, the primary LED split and the ambient controller's frame task.
#include <algorithm>
#include <memory>

#include "app/ambient/ambient_mode.h"
#include "app/ambient/ambient_packets.h"
#include "app/controller/app_controller.h"
#include "engine/error_text.h"
#include "transport/protocol.h"

namespace brilvane {
std::pair<int, int> AppController::_split_primary_leds(int total_leds) const {
  if (total_leds <= 0) return {0, 0};
  if (total_leds == 1) return {1, 0};
  const auto weight = [this](const char* key) {
    const auto found = _group_led_hints.find(key);
    return static_cast<double>(std::max(1, found == _group_led_hints.end() ? 1 : found->second));
  };
  const double monitor_weight = weight("monitor_strip");
  const double wireless_weight = weight("wireless_sub");
  // The share first, then the product, rounded half to even.
  const double monitor_share = monitor_weight / (monitor_weight + wireless_weight);
  const double monitor = std::nearbyint(static_cast<double>(total_leds) * monitor_share);
  const int monitor_leds = static_cast<int>(clamp_to_int(monitor, 1, total_leds - 1));
  return {monitor_leds, total_leds - monitor_leds};
}

LedFrame AppController::_render_group_frame(std::string_view group_key, int total_leds,
                                            const std::optional<ScreenFrame>& screen,
                                            const std::optional<BandSpectrum>& audio) const {
  const auto state = group_state(group_key);
  const Rgb color = state->solid_color;
  return effect_engine->render(state->mode, total_leds, screen ? &*screen : nullptr,
                               state->mode == "wave" && audio ? &*audio : nullptr, &state->mode_params, state->speed,
                               state->brightness, {color.r, color.g, color.b});
}

std::string AppController::_ambient_ui_mode(std::string_view group_key) const {
  return ambient_ui_mode(group_state(group_key).get());
}

void AppController::request_palette_hid_send() { _ambient_link.request_palette_hid_send(); }

void AppController::forget_ambient_mode_signature() { _ambient_link._ambient_last_mode_signature.reset(); }

LedFrame AppController::_render_ambient_color_frame(const std::optional<ScreenFrame>& screen,
                                                    const std::optional<BandSpectrum>& audio,
                                                    const GroupState& state) const {
  if (ambient_ui_mode(&state) == "screen") {
    // No capture this frame: the mapper makes a black frame of an empty image.
    return ambient_color_frame(ambient_mapper->sample_screen(screen ? *screen : ScreenFrame{}), _output_gamma,
                               state.brightness);
  }
  // The effect renders at full brightness; the group brightness is applied once, at the end.
  const Rgb color = state.solid_color;
  LedFrame rendered = effect_engine->render(
      state.mode, AmbientLayoutFit::AMBIENT_TOTAL_PIXELS, screen ? &*screen : nullptr,
      state.mode == "wave" && audio ? &*audio : nullptr, &state.mode_params, state.speed, 1.0,
      {color.r, color.g, color.b});
  return ambient_color_frame(std::move(rendered), _output_gamma, state.brightness);
}

AppController::AmbientTaskBuild AppController::_build_ambient_task(const DevicePtr& device,
                                                                   const std::optional<ScreenFrame>& screen,
                                                                   const std::optional<BandSpectrum>& audio) {
  AmbientTaskBuild build;
  if (!_is_ambient_hid_device(device)) return build;
  // One snapshot of the monitor strip serves the whole frame: mode, signature and render agree.
  const std::shared_ptr<const GroupState> state = group_state("monitor_strip");
  build.ui_mode = ambient_ui_mode(state.get());
  const std::string ui = build.ui_mode;
  const double default_fps = ambient_rate_caps->_ambient_default_fps(ui);
  const double cap = ambient_rate_caps->_ambient_effective_fps_cap(ui);
  const double interval_s = ambient_frame_interval_s(default_fps, cap);

  try {
    const bool controller_mic = MusicVisualizer::_ambient_music_uses_controller_mic(*state);
    const AmbientModeSignature signature = ambient_mode_signature(state.get(), controller_mic);
    // Each flag is set before its report is queued: a new endpoint that forgets the controller's
    // state in between (dropping what was queued) then leads to the report being queued again.
    if (!_ambient_link._ambient_power_on.exchange(true)) {
      _combined_hid_worker->enqueue_priority(ambient_power_on_task());
      if (ui == "palette") _ambient_link._ambient_palette_sent_final_key.reset();
    }
    const auto last_signature = _ambient_link._ambient_last_mode_signature.load();
    if (!last_signature || *last_signature != signature) {
      _ambient_link._ambient_last_mode_signature.store(std::make_shared<const AmbientModeSignature>(signature));
      _combined_hid_worker->enqueue_priority(ambient_set_mode_task(signature));
      if (ui == "palette") {
        // A change into palette mode always brings one palette frame.
        _ambient_link._ambient_palette_sent_final_key.reset();
        _ambient_link.request_palette_hid_send();
      }
    }

    AmbientColorPackets packets;
    double render_ms = 0.0;
    if (ui == "music") {
      if (controller_mic) {
        // The controller makes its own colours; the preview shows the strip as dark.
        _music_visualizer->_store_latest_music_preview_frame(LedFrame(AMBIENT_TOTAL_PIXELS));
        return build;
      }
      const double t0 = clock_->now();
      // The music frame carries the group brightness already.
      LedFrame rendered = _music_visualizer->_render_ambient_music_rgb_frame(
          audio ? std::span<const float>(*audio) : std::span<const float>(), *state);
      const LedFrame preview = AmbientLayoutFit::_fit_frame(
          _output_gamma._apply_led_gamma_preserve_hue(std::move(rendered)), AmbientLayoutFit::AMBIENT_TOTAL_PIXELS);
      LedFrame mapped = _ambient_layout.map_ambient_buffer_for_current_layout(preview);
      render_ms = (clock_->now() - t0) * 1000.0;
      packets = _ambient_color_packets(std::move(mapped), _ambient_layout, false);
      // The preview is the frame before it was laid onto the installation.
      _music_visualizer->_store_latest_music_preview_frame(preview);
    } else {
      // The request is taken before the render, so one that arrives meanwhile is kept for the
      // next frame instead of being consumed by a frame rendered before it.
      if (ui == "palette" && !_ambient_link.take_palette_send_request()) return build;
      const double t0 = clock_->now();
      LedFrame frame = _render_ambient_color_frame(screen, audio, *state);
      if (ui == "palette") _ambient_link.record_palette_sent(frame);
      render_ms = (clock_->now() - t0) * 1000.0;
      // Palette and scene frames are laid onto the installation; screen frames go out as sampled.
      packets = _ambient_color_packets(std::move(frame), _ambient_layout, ui != "screen");
    }
    build.task = ambient_color_task(std::move(packets), AmbientColorTaskInfo{
                                                            .ui_mode = ui,
                                                            .capture_on = screen.has_value(),
                                                            .render_ms = render_ms,
                                                            .fps_cap = cap,
                                                            .interval_s = ui == "palette" ? 0.0 : interval_s,
                                                        });
  } catch (...) {
    _ambient_link.forget_controller_state();
    build.skipped = true;
    _trace("ambient_skipped", {{"mode", ui}, {"error", current_error_type_name()}});
  }
  return build;
}

}  // namespace brilvane
