/*
 * Ties the trace tap and the leases to one controller, and provides the stoppable wait and the
 * output flush.
 */
#include "diag/probes/probe_target.h"

#include <algorithm>
#include <utility>

#include "diag/probes/probe_clock.h"

namespace brilvane {

ProbeTarget::ProbeTarget(std::shared_ptr<AppController> controller)
    : controller_(std::move(controller)), traces_(controller_->on_trace), overrides_(*controller_) {}

void ProbeTarget::pause(double seconds) const {
  // Time left is measured against a fixed end, so slices that oversleep do not add up.
  const double end = probe_clock_s() + seconds;
  for (double left = seconds; left > 0.0; left = end - probe_clock_s()) {
    if (stopped_) throw DiagRunStopped();
    probe_sleep(std::min(left, PROBE_STOP_POLL_S));
  }
  if (stopped_) throw DiagRunStopped();
}

// Each call has its own try block, so a failure of the first does not keep the second from
// running.
void flush_hid_output(AppController& controller) noexcept {
  try {
    controller.clear_pending_hid_output();
  } catch (...) {
  }
  try {
    controller.forget_ambient_mode_signature();
  } catch (...) {
  }
}

}  // namespace brilvane
