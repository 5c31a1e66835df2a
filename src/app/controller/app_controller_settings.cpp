// AppController: output rate, gamma, capture and environment settings.
#include "app/controller/app_controller.h"

namespace brilvane {

void AppController::set_output_rate_hz(const Json& hz) {
  const int fps = _coerce_output_fps(hz);
  if (fps == target_fps) return;
  target_fps = fps;
  // Nothing built for the old period may be sent or repeated.
  clear_pending_hid_output();
}

void AppController::set_output_gamma(double gamma) { _output_gamma.set_output_gamma(gamma); }

void AppController::set_led_gamma(double gamma) { set_output_gamma(gamma); }
void AppController::set_openrgb_gamma(double gamma) { set_output_gamma(gamma); }

std::vector<std::string> AppController::list_displays() { return screen_sampler->list_displays(); }

CaptureStatus AppController::get_capture_status() { return screen_sampler->get_capture_status(); }

void AppController::set_display_index(int index) {
  const bool was_running = running;
  if (was_running) stop();
  screen_sampler->set_display_index(index);
  if (was_running) start();
}

void AppController::set_capture_source(const std::string& source) {
  const bool was_running = running;
  if (was_running) stop();
  screen_sampler->set_capture_source(source);
  if (was_running) start();
}

void AppController::set_sample_mode(const std::string& sample_mode) { screen_sampler->set_sample_mode(sample_mode); }

void AppController::set_ambient_edge_percent(double percent) {
  ambient_mapper->set_sampling(std::nullopt, std::nullopt, percent);
}

void AppController::set_audio_source(const std::string& source) { audio_analyzer->set_source(source); }

EnvReport AppController::diagnose_environment() {
  if (!_openrgb_enabled && !_pawnio_enabled) {
    return EnvReport{.is_windows = true,
                     .is_admin = true,
                     .pawnio_installed = true,
                     .openrgb_exe_found = true,
                     .openrgb_sdk_listening = true,
                     .openrgb_connected = false,
                     .summary = "variant=lite, pawnio=disabled, openrgb=disabled"};
  }
  // The look at the port and the connection end within one search's bound, however long the
  // server's name takes to look up.
  OpenRGBTransport& transport = *device_manager->openrgb_transport;
  OpenRGBServerAccessFor access(transport, transport.discovery_limit());
  return env_doctor::diagnose(access);
}

EnvRepairResult AppController::repair_environment() {
  if (!_openrgb_enabled && !_pawnio_enabled) {
    return EnvRepairResult{.actions = {"variant=lite: OpenRGB/PawnIO checks skipped"},
                           .errors = {},
                           .elevated = false,
                           .report = diagnose_environment()};
  }
  // As the check: its looks at the port and its connection end within one search's bound.
  OpenRGBTransport& transport = *device_manager->openrgb_transport;
  OpenRGBServerAccessFor access(transport, transport.discovery_limit());
  return env_doctor::repair(access);
}

}  // namespace brilvane
