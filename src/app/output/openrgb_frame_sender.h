#pragma once
// The OpenRGB devices' own sender: the output loop hands it the newest frame of each device and
// goes on at once, so a server that is slow, stalled or gone never costs the HID lights a frame.
// Only the newest frame of each device is kept; an older one not yet sent is dropped.
//
// Between frames (and at least every `upkeep_period_s`) the sender's thread runs an upkeep step
// its owner gives it, such as looking for the server again; it may block, as may a send: both
// delay only the OpenRGB devices.
//
// Threads: `submit`, the state queries and `stop` from any thread; the send and upkeep functions
// run on the sender's own thread only, never under its locks. After `stop` returns nothing more is
// sent (a send under way has ended), so a blackout sent afterwards is the last frame a device sees.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "models/frames.h"

namespace brilvane {

class OpenRGBFrameSender {
 public:
  // Sends one frame to one device; true when it reached the device.
  using SendFunction = std::function<bool(const std::string& device_uuid, const LedFrame& frame)>;
  using UpkeepFunction = std::function<void()>;

  OpenRGBFrameSender(SendFunction send, UpkeepFunction upkeep, double upkeep_period_s);
  ~OpenRGBFrameSender();
  OpenRGBFrameSender(const OpenRGBFrameSender&) = delete;
  OpenRGBFrameSender& operator=(const OpenRGBFrameSender&) = delete;

  // Starts the thread (again after a stop); a start while running does nothing.
  void start();
  // Takes the newest frame of each listed device; returns at once. Ignored while stopped.
  void submit(std::vector<std::pair<std::string, LedFrame>> frames);
  // True from start() until a stop begins.
  bool running() const;
  // True when nothing is waiting to be sent and no send is under way.
  bool idle() const;
  // Whether the last round of frames sent in this run reached at least one of its devices; none
  // before the first round.
  std::optional<bool> last_round_reached() const;
  // How long frames have been waiting to reach a device: since the oldest frame taken after the
  // last one that reached its device. Zero while nothing waits; a send under way at a stop still
  // counts until the stop has ended it.
  double undelivered_for_s() const;
  // Drops what is pending, waits for a send or upkeep under way and ends the thread. When that
  // takes longer than `patience_s`, `hurry` is called once (to cut a long wait short) and the wait
  // goes on.
  void stop(double patience_s = 0.0, const std::function<void()>& hurry = {});

 private:
  void run();

  const SendFunction send_;
  const UpkeepFunction upkeep_;
  const double upkeep_period_s_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, LedFrame> pending_;  // guarded by mutex_
  bool running_ = false;                     // guarded by mutex_
  bool ended_ = true;                        // the thread has left run(); guarded by mutex_
  bool sending_ = false;                     // guarded by mutex_
  std::optional<bool> last_round_reached_;   // none before the first round; guarded by mutex_
  // When the oldest frame not followed by a delivery was taken; guarded by mutex_.
  std::optional<std::chrono::steady_clock::time_point> undelivered_since_;
  std::thread thread_;                       // started by start(), joined by stop()
};

}  // namespace brilvane
