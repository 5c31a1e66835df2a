#pragma once
// Starts the output without blocking the window. The controller's start first runs a full device
// discovery when nothing is routed and no OpenRGB device is known, and that can take seconds (an
// OpenRGB server program is started and waited for). So the discovery, when due, runs on the
// window's serial worker, and the start itself follows on the GUI thread once it is done, with the
// discovery skipped: the controller's start, stop and setters stay on the GUI thread, and the
// status callback reaches the window queued as always.
//
// Requests made while a start is under way join it (no two starts overlap); a withdrawn request,
// or one the owner no longer wants when the discovery ends (the power was switched off meanwhile,
// also without the button's handler), starts nothing. The steps given with the requests run on
// the GUI thread right after the output started, in the order of the requests. A start that
// throws runs the failure step instead (the output stays off) and the error goes on to the
// worker's delivery guard.
//
// Threads: GUI thread only; the discovery runs on the worker.
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace brilvane {

class AppController;
class SerialWorker;

class OutputStart {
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
  };

  explicit OutputStart(Host host) : host_(std::move(host)) {}

  // Starts the output unless it runs already; `then` runs right after the start (at once when the
  // output runs already).
  void request(Step then = {});
  // Forgets the requests not yet carried out; the discovery under way finishes and starts nothing.
  void withdraw();
  bool pending() const { return in_flight_ && wanted_; }

 private:
  void finish_start();

  Host host_;
  bool in_flight_ = false;  // a discovery job is posted and its result step has not run yet
  bool wanted_ = false;
  std::vector<Step> then_;
};

}  // namespace brilvane
