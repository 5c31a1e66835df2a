#pragma once
// ProbeTarget: the running controller as the diagnostic probes reach it. The probes observe the
// output path only through the trace receiver (lent by the trace tap) and change the controller
// only through the override fields (leased), the group table (borrowed by the mode sweep, one
// sweep at a time), the mode signature and the pending HID output.
//
// Ownership: the target shares ownership of the controller, and every time-limited step holds a
// shared pointer to the target, so a step that outlives its limit never reaches a freed controller.
// Make one target per controller: the tap and the leases coordinate overlapping probes only among
// the probes of one target. Any thread.
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "app/controller/app_controller.h"
#include "diag/probes/override_leases.h"
#include "diag/probes/trace_tap.h"

namespace brilvane {

// Drops the output both HID workers still hold and makes the next ambient frame announce the mode
// again, after a test changed what the output shows. Failures are ignored: the test goes on.
void flush_hid_output(AppController& controller) noexcept;

// Thrown by a probe's wait once the run's owner has stopped the target.
class DiagRunStopped : public std::runtime_error {
 public:
  DiagRunStopped() : std::runtime_error("the diagnostic run was stopped") {}
};

// How often a probe's wait looks whether the run was stopped.
inline constexpr double PROBE_STOP_POLL_S = 0.05;

class ProbeTarget {
 public:
  explicit ProbeTarget(std::shared_ptr<AppController> controller);
  ProbeTarget(const ProbeTarget&) = delete;
  ProbeTarget& operator=(const ProbeTarget&) = delete;

  AppController& controller() const { return *controller_; }
  // For steps that keep the controller alive themselves (the HID enumeration).
  const std::shared_ptr<AppController>& shared_controller() const { return controller_; }
  TraceTap& traces() { return traces_; }
  OverrideLeases& overrides() { return overrides_; }
  // Held by a mode sweep from its snapshot to its restore: a second sweep waits for the first one
  // to put the group table back before it saves it.
  std::mutex& group_table_lock() { return group_table_lock_; }

  // For the owner's shutdown: every probe wait on this target then ends within a poll step by
  // throwing DiagRunStopped, so a quit never waits for the rest of a sample.
  void stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }
  // Sleeps `seconds` (a non-positive length returns at once) unless the target is or gets stopped.
  void pause(double seconds) const;

 private:
  std::shared_ptr<AppController> controller_;
  TraceTap traces_;
  OverrideLeases overrides_;
  std::mutex group_table_lock_;
  std::atomic<bool> stopped_{false};
};

}  // namespace brilvane
