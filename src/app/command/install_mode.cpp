/*
 * Shows a breathing test pattern on the strip and tracks whether it is on. Entering clears queued
 * output, raises the flag, notes the start time and writes power and mode to the controller. The
 * start time then drives a chain from phase to brightness to pixels to a two-packet task, which is
 * handed to the caller or written directly as a single frame. Entering and leaving both reset the
 * shared link state, from which the pipeline knows what to send again.
 */
#include "app/command/install_mode.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>
#include <utility>

#include "app/command/ambient_controller_info.h"
#include "app/ambient/ambient_packets.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

constexpr double MIN_BREATH_PERIOD_S = 0.1;
constexpr int INSTALL_MUSIC_MODE = 1;
constexpr AmbientModeSignature INSTALL_MODE_SIGNATURE{AMBIENT_MODE_SCREEN, AMBIENT_AUDIO_SOURCE_PC, INSTALL_MUSIC_MODE};

// Edge runs of the 38-pixel frame: right 0-6, top 7-18, left 19-25, bottom 26-37.
constexpr size_t RIGHT_END = 7;
constexpr size_t TOP_END = 19;
constexpr size_t LEFT_END = 26;

// A channel of 255 at breath 0.5 is 127.5 and becomes 128, while 5 gives 2.5 and becomes 2.
uint8_t scaled(uint8_t channel, double breath) {
  // Halves go to the even neighbour (the default rounding mode).
  return static_cast<uint8_t>(clamp_to_int(std::nearbyint(channel * breath), 0, 255));
}

Rgb scaled(const Rgb& color, double breath) {
  return Rgb{scaled(color.r, breath), scaled(color.g, breath), scaled(color.b, breath)};
}

}  // namespace

InstallMode::InstallMode(AmbientRoute route, std::recursive_timed_mutex& control_lock, InstallModeLinks links,
                         std::shared_ptr<Clock> clock)
    : route_(std::move(route)),
      control_lock_(control_lock),
      links_(std::move(links)),
      clock_(clock ? std::move(clock) : make_steady_clock()) {}

Json InstallMode::enter_install_mode() {
  if (!is_ambient_hid_device(route_.device())) throw std::runtime_error("ambient controller not connected");
  links_.clear_pending_hid_output();
  _install_mode_active = true;
  _install_mode_started_ts = clock_->now();
  links_.link_state._ambient_last_mode_signature.reset();
  links_.link_state._ambient_palette_send_requested = true;
  if (const std::shared_ptr<HIDTransport> transport = route_.transport()) {
    {
      std::lock_guard lock(control_lock_);
      links_.combined_worker.clear_pending();
      links_.combined_worker.clear_latest();
      transport->send(build_power_packet(true));
      transport->send(build_mode_packet(INSTALL_MODE_SIGNATURE.mode, INSTALL_MODE_SIGNATURE.music_source,
                                        INSTALL_MODE_SIGNATURE.music_mode_id));
    }
    // Recorded only after both writes went through: when a send throws, the signature stays reset
    // as above and does not claim a mode that the controller may not have.
    links_.link_state._ambient_power_on = true;
    links_.link_state._ambient_last_mode_signature.store(std::make_shared<const AmbientModeSignature>(INSTALL_MODE_SIGNATURE));
  }
  return get_ambient_controller_info(route_.device());
}

void InstallMode::exit_install_mode() {
  // The exchange reads and clears the flag in one step, so a repeated call still empties the
  // workers but does not reset the link state a second time under the user's mode.
  const bool was_active = _install_mode_active.exchange(false);
  links_.clear_pending_hid_output();
  if (!was_active) return;
  links_.link_state._ambient_power_on = false;
  links_.link_state._ambient_last_mode_signature.reset();
  links_.link_state._ambient_palette_send_requested = true;
}

double InstallMode::install_mode_phase(std::optional<double> now) const {
  const double period = std::max(MIN_BREATH_PERIOD_S, INSTALL_MODE_BREATH_PERIOD_S);
  const double started = _install_mode_started_ts;
  const double t = now ? *now : clock_->now();
  // The start time holds its initial 0.0 until the first entry; the present time then serves as
  // the base, so for the clock's own time the pattern is practically dark.
  const double base = started == 0.0 ? clock_->now() : started;
  double remainder = std::fmod(t - base, period);
  // fmod keeps the sign of its first argument: a time 0.6 s before the start gives -0.6, which
  // becomes 1.8 and thus phase 0.75 at the 2.4 s period.
  if (remainder < 0.0) remainder += period;  // toward negative infinity: never negative
  const double phase = remainder / period;
  // A non-finite time, or a remainder that rounds up to a whole period, starts the period again.
  return std::isfinite(phase) && phase < 1.0 ? phase : 0.0;
}

LedFrame InstallMode::install_pattern_frame(double breath, int edge_count) {
  LedFrame frame(AMBIENT_TOTAL_PIXELS);
  const auto fill = [&frame, breath](size_t begin, size_t end, const Rgb& color) {
    std::fill(frame.begin() + static_cast<std::ptrdiff_t>(begin), frame.begin() + static_cast<std::ptrdiff_t>(end),
              scaled(color, breath));
  };
  fill(0, RIGHT_END, RIGHT_EDGE_COLOR);
  fill(RIGHT_END, TOP_END, TOP_EDGE_COLOR);
  fill(TOP_END, LEFT_END, LEFT_EDGE_COLOR);
  if (edge_count >= 4) fill(LEFT_END, AMBIENT_TOTAL_PIXELS, BOTTOM_EDGE_COLOR);
  return frame;
}

HIDPayloadTaskPtr InstallMode::_build_install_mode_task(std::optional<double> now) const {
  const double phase = install_mode_phase(now);
  // The breath starts and ends dark without a jump: phase 0 gives 0, 0.25 gives 0.5, 0.5 gives
  // full brightness and 0.75 is back at 0.5.
  const double breath = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * phase);
  const LedFrame frame = install_pattern_frame(breath, _ambient_edge_count(route_.device()));
  const std::span<const Rgb> pixels(frame);
  const int fps = links_.output_fps();
  auto task = std::make_shared<HIDPayloadTask>();
  task->packets = {build_color_segment_packet(0, pixels.first(AMBIENT_SEGMENT_PIXELS)),
                   build_color_segment_packet(1, pixels.subspan(AMBIENT_SEGMENT_PIXELS))};
  task->packet_labels = {"0x02", "0x03"};
  // An output rate of 20 repeats the task every 0.05 s; the rate must not be 0.
  task->interval_s = 1.0 / fps;
  task->packet_interval_s = AMBIENT_SEGMENT_PACKET_INTERVAL_S;
  task->label = "ambient:install";
  task->trace_tag = "ambient";
  // The pattern runs at the output rate: no compatibility cap is in force.
  task->trace_fields = Json{{"mode", "install"}, {"capture", "off"}, {"render_ms", "0.000"}, {"fps_cap", "0.0"}};
  return task;
}

bool InstallMode::send_install_test_frame_once() {
  const std::shared_ptr<HIDTransport> transport = route_.transport();
  if (!_install_mode_active || !transport) return false;
  const HIDPayloadTaskPtr task = _build_install_mode_task(clock_->now());
  try {
    std::lock_guard lock(control_lock_);
    // One hold of the lock covers both segments, so no other holder of it can write between the
    // two parts of a frame.
    for (const auto& packet : task->packets) transport->send(packet);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace brilvane
