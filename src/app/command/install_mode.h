#pragma once
// Install mode: while the user fits the strip to the monitor, the monitor strip shows a test
// pattern instead of the user's mode. Each edge lights in its own colour (right blue, top green,
// left red, bottom yellow; the bottom stays dark on a 3-edge installation) and the whole pattern
// breathes from dark to full and back every INSTALL_MODE_BREATH_PERIOD_S.
//
// While the output loop runs it reads active() once per frame and submits _build_install_mode_task
// to the combined worker in place of the ambient task; while it is stopped the install dialog sends
// single frames with send_install_test_frame_once. Entering switches the controller on and into
// screen mode (with the PC as source) under the control lock; leaving sends nothing but resets the
// pipeline's power, mode and palette state so that the user's mode is sent again from scratch.
// The layout writer pauses the pattern with set_active(false) and resumes it with set_active(true).
//
// Threads: enter, exit, send_install_test_frame_once and set_active run on the GUI thread; active(),
// install_mode_phase and _build_install_mode_task may run on any thread (the output loop). The flag
// and the start time are atomics; direct writes happen under the control lock, so they never
// overlap a worker's packet or a command transaction.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/ambient/ambient_link_state.h"
#include "app/routing/ambient_route.h"
#include "app/controller/clock.h"
#include "app/output/hid_payload_task.h"
#include "app/output/hid_port_worker.h"
#include "models/frames.h"
#include "utils/json_convert.h"

namespace brilvane {

// What install mode needs of its owner besides the route and the lock.
struct InstallModeLinks {
  HIDPortWorker& combined_worker;
  std::function<void()> clear_pending_hid_output;  // both HID workers
  AmbientLinkState& link_state;
  std::function<int()> output_fps;  // the coerced output rate: 10, 20 or 30
};

class InstallMode {
 public:
  static constexpr double INSTALL_MODE_BREATH_PERIOD_S = 2.4;
  static constexpr Rgb RIGHT_EDGE_COLOR{0, 0, 255};
  static constexpr Rgb TOP_EDGE_COLOR{0, 255, 0};
  static constexpr Rgb LEFT_EDGE_COLOR{255, 0, 0};
  static constexpr Rgb BOTTOM_EDGE_COLOR{255, 220, 0};

  InstallMode(AmbientRoute route, std::recursive_timed_mutex& control_lock, InstallModeLinks links,
              std::shared_ptr<Clock> clock);

  // Takes the strip over and returns the controller information. Throws std::runtime_error
  // "ambient controller not connected" (nothing changed) without an ambient controller on the
  // route; a failed write passes the transport's error on, with install mode left on.
  Json enter_install_mode();
  // Gives the strip back; never fails. Clears the workers' pending output in every case.
  void exit_install_mode();
  // Breathing phase in [0, 1) at `now` (default: the clock's time), counted from the last entry.
  double install_mode_phase(std::optional<double> now = std::nullopt) const;
  // One frame of the pattern as the combined worker's repeating task.
  HIDPayloadTaskPtr _build_install_mode_task(std::optional<double> now) const;
  // Writes one frame straight to the primary transport; false when off, without a transport or on
  // any write error.
  bool send_install_test_frame_once();

  // The pattern's frame at breathing level `breath` (0..1) for an installation of `edge_count` edges.
  static LedFrame install_pattern_frame(double breath, int edge_count);

  bool active() const { return _install_mode_active; }
  void set_active(bool active) { _install_mode_active = active; }

 private:
  const AmbientRoute route_;
  std::recursive_timed_mutex& control_lock_;
  const InstallModeLinks links_;
  const std::shared_ptr<Clock> clock_;

  std::atomic<bool> _install_mode_active{false};
  std::atomic<double> _install_mode_started_ts{0.0};
};

}  // namespace brilvane
