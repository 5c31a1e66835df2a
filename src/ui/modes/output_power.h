#pragma once
// Switches the output on and off without blocking the window, in the order the user asked.
//
// When nothing is routed and no OpenRGB device is known, a HID discovery comes before the start,
// and that can take a moment. So the discovery, when due, runs on the window's serial worker, and
// the start itself follows on the GUI thread once it is done, with the controller's own discovery
// skipped. The OpenRGB devices are left to the output's search for them: a server that is slow or
// never answers never holds up the HID output. The stop waits for the
// output loop and sends the blackout, so it runs on the worker as a whole. Both go through the one
// serial worker, so a start asked for after a stop always follows it and never overlaps it: the
// last request wins, however fast the requests come.
//
// Start requests made while a start is under way join it (no two starts overlap); a withdrawn
// request, or one the owner no longer wants when the discovery ends (the power was switched off
// meanwhile, also without the button's handler), starts nothing. The steps given with the
// requests run on the GUI thread right after the output started, in the order of the requests. A
// start that throws runs the failure step instead (the output stays off) and the error goes on to
// the worker's delivery guard, as does a stop's.
//
// While work is in flight the controller's status reports describe a state already overtaken by
// the user's later requests; once the last piece of work has ended, `settled` runs so the owner
// shows the state the output is really in.
//
// Threads: GUI thread only; the discovery and the stop run on the worker.
#include <functional>
#include <string>
#include <vector>

namespace brilvane {

class AppController;
class SerialWorker;

class OutputPower {
 public:
  using Step = std::function<void()>;
  struct Host {
    AppController* controller = nullptr;
    SerialWorker* worker = nullptr;
    // A discovery that failed before the start: the output starts all the same (the output
    // loop looks for the missing routes again); the owner logs the error text.
    std::function<void(const std::string& error)> discovery_failed;
    // The start itself failed: the output is off.
    Step start_failed;
    // Asked when the discovery has ended: false drops the start. None: always wanted.
    std::function<bool()> still_wanted;
    // All requested work has ended (started, stopped or dropped). None: nothing to do.
    Step settled;
  };

  explicit OutputPower(Host host) : host_(std::move(host)) {}

  // Starts the output unless it runs already with nothing else under way; `then` runs right after
  // the start (at once when the output runs already).
  void request_start(Step then = {});
  // Forgets the start requests not yet carried out and switches the output off on the worker;
  // a start in flight is withdrawn instead (a stop asked before it is still ahead of it).
  void request_stop();
  bool pending() const { return in_flight_ && wanted_; }
  // True while a start or a stop is under way.
  bool busy() const { return in_flight_ || stops_in_flight_ > 0; }

 private:
  void post_stop();
  void finish_start();
  void settle();

  Host host_;
  bool in_flight_ = false;  // a discovery job is posted and its result step has not run yet
  bool wanted_ = false;
  bool stop_after_start_ = false;  // a stop was asked while the start was in flight
  int stops_in_flight_ = 0;
  std::vector<Step> then_;
};

}  // namespace brilvane
