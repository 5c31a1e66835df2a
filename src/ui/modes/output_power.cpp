#include "ui/modes/output_power.h"

#include <exception>
#include <utility>

#include "app/controller/app_controller.h"
#include "ui/modes/serial_worker.h"

namespace brilvane {

void OutputPower::request_start(Step then) {
  if (host_.controller->running && !busy()) {
    if (then) then();
    return;
  }
  wanted_ = true;
  stop_after_start_ = false;
  if (then) then_.push_back(std::move(then));
  if (in_flight_) return;
  in_flight_ = true;
  AppController* controller = host_.controller;
  // Behind a scan's HID discovery or a stop already queued on the worker: after a scan, the routes
  // it found need no second discovery; after a stop, the start follows the stop. The OpenRGB
  // devices are never waited for here: the output's search for them lists them once found.
  host_.worker->post("start output", [this, controller]() -> SerialWorker::ResultStep {
    std::string error;
    if (controller->start_needs_discovery()) {
      try {
        controller->discover_hid_devices();
      } catch (const std::exception& failure) {
        error = failure.what();
      } catch (...) {
        error = "unknown error";
      }
    }
    return [this, error] {
      if (!error.empty() && host_.discovery_failed) host_.discovery_failed(error);
      finish_start();
    };
  });
}

void OutputPower::request_stop() {
  wanted_ = false;
  then_.clear();
  // A start under way is withdrawn; a stop posted now would run behind it on the worker while the
  // start itself runs on the GUI thread. Whatever stop was asked before it is still ahead of it;
  // its end switches off an output that runs all the same.
  if (in_flight_) {
    stop_after_start_ = true;
    return;
  }
  post_stop();
}

void OutputPower::post_stop() {
  ++stops_in_flight_;
  AppController* controller = host_.controller;
  // Without disconnect: the routes stay open and the hardware button can switch the output on again.
  host_.worker->post("stop output", [this, controller]() -> SerialWorker::ResultStep {
    std::exception_ptr failure;
    try {
      controller->stop();
    } catch (...) {
      failure = std::current_exception();
    }
    return [this, failure] {
      --stops_in_flight_;
      settle();
      if (failure) std::rethrow_exception(failure);
    };
  });
}

void OutputPower::finish_start() {
  in_flight_ = false;
  const bool wanted = std::exchange(wanted_, false);
  const std::vector<Step> then = std::exchange(then_, {});
  const bool stop_after = std::exchange(stop_after_start_, false);
  if (!wanted || (host_.still_wanted && !host_.still_wanted())) {
    // Started meanwhile some other way (not through this start), and the last request was off.
    if (stop_after && host_.controller->running) post_stop();
    else settle();
    return;
  }
  try {
    host_.controller->start(/*discover_when_idle=*/false);
  } catch (...) {
    if (host_.start_failed) host_.start_failed();
    throw;
  }
  for (const Step& step : then) step();
}

void OutputPower::settle() {
  if (!busy() && host_.settled) host_.settled();
}

}  // namespace brilvane
