// AppController: the ambient controller's command side used by the output core — the button
// monitor thread, the power report, the PC data channel request and the install test pattern.
//
// The monitor thread so far only idles until it is stopped; polling and decoding button reports
// come with the command-channel work.
#include <cmath>
#include <numbers>

#include "app/ambient_packets.h"
#include "app/app_controller.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {
constexpr double BUTTON_MONITOR_JOIN_TIMEOUT_S = 0.5;
constexpr double BUTTON_MONITOR_POLL_S = 0.05;
constexpr size_t PC_CHANNEL_REASON_MAX_CHARS = 40;

// The first `max_chars` characters of UTF-8 text (a character is never cut in half).
std::string first_characters(const std::string& text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_character && chars++ == max_chars) return text.substr(0, i);
  }
  return text;
}
}  // namespace

void AppController::_start_ambient_button_monitor() {
  if (_ambient_button_monitor_thread.alive()) return;
  _ambient_button_monitor_running = true;
  _ambient_button_monitor_thread = TimedThread([this] {
    set_current_thread_name("ambient-button-monitor");
    _run_ambient_button_monitor();
  });
}

void AppController::_run_ambient_button_monitor() {
  std::unique_lock lock(button_monitor_wake_mutex_);
  while (_ambient_button_monitor_running) {
    button_monitor_wake_.wait_for(lock, std::chrono::duration<double>(BUTTON_MONITOR_POLL_S),
                                  [this] { return !_ambient_button_monitor_running; });
  }
}

void AppController::_stop_ambient_button_monitor() {
  {
    std::lock_guard lock(button_monitor_wake_mutex_);
    _ambient_button_monitor_running = false;
  }
  button_monitor_wake_.notify_all();
  if (!_ambient_button_monitor_thread.join_for(BUTTON_MONITOR_JOIN_TIMEOUT_S * join_timeout_scale_)) {
    _retired_threads.push_back(std::move(_ambient_button_monitor_thread));
  }
  _ambient_button_monitor_thread = TimedThread();
}

bool AppController::_send_ambient_power(const std::shared_ptr<HIDTransport>& transport, bool enabled) {
  if (!transport) return false;
  try {
    transport->send(build_power_packet(enabled));
  } catch (...) {
    return false;
  }
  _ambient_link._ambient_power_on = enabled;
  if (!enabled) _ambient_link._ambient_last_mode_signature.reset();
  return true;
}

void AppController::request_pc_data_channel_switch(const std::string& reason) {
  if (_install_mode_active || !_hid_primary_transport.load() || !_is_ambient_hid_device(_hid_primary_device.load())) {
    return;
  }
  auto task = std::make_shared<HIDPayloadTask>();
  task->packets = {build_pc_channel_packet()};
  task->packet_labels = {"0x07"};
  task->label = "ambient_pc_channel";
  task->trace_tag = "ambient_channel";
  task->trace_fields = Json{{"reason", first_characters(reason, PC_CHANNEL_REASON_MAX_CHARS)}};
  _combined_hid_worker->enqueue_priority(std::move(task));
}

HIDPayloadTaskPtr AppController::_build_install_mode_task(double now) {
  // Breathing test pattern: right edge blue, top green, left red, bottom yellow.
  const double phase = std::fmod(std::max(0.0, now - _install_mode_started_ts), INSTALL_MODE_BREATH_PERIOD_S) /
                       INSTALL_MODE_BREATH_PERIOD_S;
  const double level = 0.15 + 0.85 * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * phase));
  const auto shade = [level](uint8_t r, uint8_t g, uint8_t b) {
    const auto scale = [level](uint8_t v) { return static_cast<uint8_t>(clamp_to_int(v * level, 0, 255)); };
    return Rgb{scale(r), scale(g), scale(b)};
  };
  LedFrame frame(AMBIENT_TOTAL_PIXELS);
  for (int i = 0; i < static_cast<int>(AMBIENT_TOTAL_PIXELS); ++i) {
    const size_t at = static_cast<size_t>(i);
    if (i <= 6) frame[at] = shade(0, 0, 255);
    else if (i <= 18) frame[at] = shade(0, 255, 0);
    else if (i <= 25) frame[at] = shade(255, 0, 0);
    else frame[at] = shade(255, 255, 0);
  }
  return ambient_color_task(_ambient_color_packets(frame, _ambient_layout, false),
                            {.ui_mode = "install", .fps_cap = 1.0 / frame_period_s(), .interval_s = frame_period_s()});
}

}  // namespace brilvane
