#pragma once
// The two one-way commands to the ambient controller outside the frame stream and the
// configuration channel; no reply is awaited for either.
//  - _send_ambient_power writes one power report straight to a given transport, under the control
//    lock (the blackout at shutdown writes it while nothing else may use the route), and records
//    the power state for the ambient frame pipeline.
//  - request_pc_data_channel_switch queues one PC data channel report as a priority task of the
//    combined worker, which sends it on its own thread ahead of the repeating frame task.
//
// Threads: both may be called from any thread; they read the route fields once each and touch the
// worker only through its own thread-safe operations.
#include <memory>
#include <mutex>
#include <string>

#include "app/routing/ambient_route.h"
#include "app/output/hid_port_worker.h"
#include "app/command/install_mode.h"

namespace brilvane {

class AmbientLinkCommands {
 public:
  static constexpr size_t PC_CHANNEL_REASON_MAX_CHARS = 40;
  static constexpr const char* PC_CHANNEL_TASK_LABEL = "ambient_pc_channel";

  // Everything referenced is the controller's and must outlive this object.
  AmbientLinkCommands(AmbientRoute route, std::recursive_timed_mutex& control_lock, HIDPortWorker& combined_worker,
                      AmbientLinkState& link_state, const InstallMode& install_mode);

  // True when the report was written; false without a transport or when the write failed (then
  // the power and mode state stay as they were). Switching off also forgets the mode signature,
  // so the pipeline sends the mode again with its next frame. Never throws.
  bool _send_ambient_power(const std::shared_ptr<HIDTransport>& transport, bool enabled);

  // Queues the switch when the primary route is an ambient controller and install mode is off;
  // otherwise does nothing. Every call that passes queues one more report. The task's trace
  // field `reason` is the first 40 characters of `reason`.
  void request_pc_data_channel_switch(const std::string& reason = "");
  // True while a report queued by request_pc_data_channel_switch has not been taken by the
  // worker's sender (it is sent, or dropped with the queue, before this turns false).
  bool pc_data_channel_switch_pending() const;

 private:
  const AmbientRoute route_;
  std::recursive_timed_mutex& control_lock_;
  HIDPortWorker& combined_worker_;
  AmbientLinkState& link_state_;
  const InstallMode& install_mode_;
};

}  // namespace brilvane
