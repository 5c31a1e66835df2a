#pragma once
// Writes the installation layout that the user chose into the ambient controller: the LEDs per
// horizontal and per vertical edge, the number of strip edges and the install position.
//
// Only values that differ from the current controller information are written, each as one
// acknowledged configuration transaction with one retry, framed by entering (0x80 = 1) and always
// leaving (0x80 = 0) the controller's configuration mode. The whole sequence runs under the control
// lock with the install test pattern paused (and resumed afterwards, also after a failure, when
// asked). A failure is thrown unchanged from the command channel; when a write fails and leaving
// fails too, the write's error is the one reported. On success the routed device is replaced by a
// copy whose metadata holds the new layout, provided it is still the device that was configured.
//
// Threads: one write at a time, on any thread (the install dialog runs them on a worker thread so
// the window stays live); what the sequence shares with other threads is under the control lock
// or atomic. The call blocks for the whole sequence (about 11 s with a controller that never
// answers); button reports met meanwhile are handed on by the channel.
#include <functional>
#include <memory>
#include <mutex>

#include "app/command/ambient_command_channel.h"
#include "app/routing/ambient_route.h"
#include "app/controller/clock.h"
#include "app/output/hid_port_worker.h"
#include "app/command/install_mode.h"
#include "utils/json_convert.h"

namespace brilvane {

// The wanted layout; the four values are integers or numeric text.
struct InstallLayoutRequest {
  Json horizontal_leds;               // clamped to 1..255
  Json vertical_leds;                 // clamped to 1..255
  Json edge_count;                    // 4 when 4 or more, else 3
  Json install_position;              // clamped to 0..255
  bool write_layout_counts = false;   // whether the two counts and the edge count may be written
  bool resume_install_output = true;  // whether install mode comes back when it was on
};

// Swaps the routed primary device for `updated`; called under the control lock and only while
// `routed` is still the primary device.
using PrimaryDeviceReplacer =
    std::function<void(const std::shared_ptr<const Device>& routed, std::shared_ptr<const Device> updated)>;

struct InstallLayoutLinks {
  AmbientCommandChannel& channel;
  InstallMode& install_mode;
  HIDPortWorker& combined_worker;
  PrimaryDeviceReplacer replace_primary_device;
};

class InstallLayoutWriter {
 public:
  static constexpr int ENTER_TIMEOUT_MS = 1500;
  static constexpr int WRITE_TIMEOUT_MS = 4000;
  static constexpr double RETRY_PAUSE_S = 0.05;

  InstallLayoutWriter(AmbientRoute route, std::recursive_timed_mutex& control_lock, InstallLayoutLinks links,
                      std::shared_ptr<Clock> clock);

  // Returns the controller information afterwards. Throws std::invalid_argument before anything
  // else when a value is not an integer, and the channel's error when the sequence fails.
  Json write_install_layout(const InstallLayoutRequest& request);

 private:
  // One acknowledged write, retried once after emptying the worker and a 50 ms pause; the caller
  // holds the control lock. Throws the second attempt's error.
  void checked_transact_locked(int cmd, int value, int timeout_ms);
  void silence_combined_worker();

  const AmbientRoute route_;
  std::recursive_timed_mutex& control_lock_;
  const InstallLayoutLinks links_;
  const std::shared_ptr<Clock> clock_;
};

}  // namespace brilvane
