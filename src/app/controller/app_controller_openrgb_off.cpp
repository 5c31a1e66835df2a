// AppController: the OpenRGB devices while the output is off. Their blackout is owed until the
// server has read it: a server that hangs reads it from its socket once it goes on, and one whose
// link had to be left (a send cut short, a server that went away) is sent it again over a new
// link as soon as it answers. Meanwhile, and after, the server is looked at every few seconds, so
// one that is gone or hangs is no longer shown "On". The look runs on its own thread
// ("openrgb-watch") from the end of a stop to the next start.
#include <algorithm>
#include <string>
#include <utility>

#include "app/controller/app_controller.h"
#include "app/output/hid_frame_output.h"

namespace brilvane {

void AppController::_owe_openrgb_blackout(bool owed) {
  const std::shared_ptr<const DeviceList> devices = _openrgb_devices.load();
  const bool any_leds = std::any_of(devices->begin(), devices->end(),
                                    [](const DevicePtr& device) { return device && device->total_leds() > 0; });
  std::lock_guard lock(_openrgb_blackout_lock);
  _openrgb_blackout = OpenRGBBlackoutOwed{.owed = owed && _openrgb_enabled && any_leds};
}

void AppController::_send_openrgb_blackout_once(bool wait_for_link) {
  OpenRGBTransport& openrgb = *device_manager->openrgb_transport;
  // Owned for the whole call: a discovery on another thread may store a new list meanwhile.
  const std::shared_ptr<const DeviceList> openrgb_devices = _openrgb_devices.load();
  bool all_queued = true;
  send_blackout_once(BlackoutOutputs{
      .openrgb_devices = {openrgb_devices->begin(), openrgb_devices->end()},
      // Never a connection or a server start here: only a link that exists, after a moment for
      // one another thread is making just now (the sender's reconnection after a lost link).
      .openrgb_connected =
          [&openrgb, wait_for_link] {
            if (wait_for_link) openrgb.connected_after_attempt(OPENRGB_BLACKOUT_LIMIT_S);
            return true;
          },
      .send_openrgb =
          [&openrgb, &all_queued](const std::string& uuid, const LedFrame& frame) {
            const bool queued = openrgb.queue_frame(uuid, frame);
            all_queued = all_queued && queued;
            return queued;
          },
  });
  std::lock_guard lock(_openrgb_blackout_lock);
  if (!_openrgb_blackout.owed || !all_queued) return;
  _openrgb_blackout.queued = true;
  if (const auto mark = openrgb.mark()) _openrgb_blackout.mark = mark;
}

void AppController::_look_at_openrgb_while_off() {
  if (!_openrgb_enabled || running) return;
  // Cut short by the end of the look (a start or stop), and by the end of the controller.
  const OpenRGBWorkScope look([this, began_in = _openrgb_watch_generation.load()] {
    return _openrgb_watch_generation.load() != began_in || _openrgb_stop_latch.closed();
  });
  OpenRGBTransport& openrgb = *device_manager->openrgb_transport;
  _deliver_owed_openrgb_blackout();
  // The answer to the probe under way is taken and the next probe sent and waited for a moment:
  // a closed link drops at once, a silent server shows as one.
  openrgb.check_responsive();
  openrgb.await_probe_answer(OPENRGB_LAST_PROBE_PATIENCE_S);
  std::lock_guard lock(_openrgb_blackout_lock);
  if (_openrgb_blackout.mark && openrgb.read_past(*_openrgb_blackout.mark)) _openrgb_blackout = {};
}

void AppController::_deliver_owed_openrgb_blackout() {
  OpenRGBTransport& openrgb = *device_manager->openrgb_transport;
  {
    std::lock_guard lock(_openrgb_blackout_lock);
    if (!_openrgb_blackout.owed) return;
    // Written on the link as it stands: the probes tell when the server has read it.
    const auto current = openrgb.mark();
    if (_openrgb_blackout.mark && current && current->connection == _openrgb_blackout.mark->connection) return;
  }
  // A link that had to be left is made afresh, without starting a server: one that still hangs
  // holds this thread until it answers, and the blackout follows at once.
  if (!openrgb._connected() && !openrgb.connect(/*allow_auto_start=*/false, /*force=*/true)) return;
  // A look cut short (a start or stop ends it) sends nothing: its waits would cut the link.
  if (_openrgb_work_cut_short()) return;
  _send_openrgb_blackout_once(/*wait_for_link=*/false);
}

bool AppController::_end_openrgb_watch() {
  ++_openrgb_watch_generation;
  _openrgb_watch->stop();
  std::lock_guard lock(_openrgb_blackout_lock);
  return std::exchange(_openrgb_blackout, {}).owed;
}

void AppController::_report_openrgb_devices_left_lit() {
  {
    std::lock_guard lock(_openrgb_blackout_lock);
    if (!_openrgb_blackout.owed || _openrgb_blackout.queued) return;
  }
  const OpenRGBTransport& openrgb = *device_manager->openrgb_transport;
  _openrgb_log("[openrgb] the OpenRGB devices could not be darkened: the server at " + openrgb.host() + ":" +
               std::to_string(openrgb.port()) + " takes no more requests; they keep their last colours");
}

}  // namespace brilvane
