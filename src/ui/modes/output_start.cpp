#include "ui/modes/output_start.h"

#include <utility>

#include "app/controller/app_controller.h"
#include "ui/modes/serial_worker.h"

namespace brilvane {

void OutputStart::request(Step then) {
  if (host_.controller->running && !in_flight_) {
    if (then) then();
    return;
  }
  wanted_ = true;
  if (then) then_.push_back(std::move(then));
  if (in_flight_) return;
  in_flight_ = true;
  AppController* controller = host_.controller;
  // Behind a scan already queued on the worker: after it, the routes it found need no second discovery.
  host_.worker->post("start output", [this, controller]() -> SerialWorker::ResultStep {
    std::string error;
    if (controller->start_needs_discovery()) {
      try {
        controller->discover_devices();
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

void OutputStart::withdraw() {
  wanted_ = false;
  then_.clear();
}

void OutputStart::finish_start() {
  in_flight_ = false;
  const bool wanted = std::exchange(wanted_, false);
  const std::vector<Step> then = std::exchange(then_, {});
  if (!wanted || (host_.still_wanted && !host_.still_wanted())) return;
  try {
    host_.controller->start(/*discover_when_idle=*/false);
  } catch (...) {
    if (host_.start_failed) host_.start_failed();
    throw;
  }
  for (const Step& step : then) step();
}

}  // namespace brilvane
