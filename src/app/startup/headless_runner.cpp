#include "app/startup/headless_runner.h"

#include <iostream>
#include <stdexcept>
#include <thread>

#include "app/startup/interrupt_signals.h"

namespace brilvane {
namespace {

// True when the whole wait passed, false when `interrupt` ended it.
bool wait_for(int seconds, const std::atomic<bool>& interrupt, const HeadlessClock& clock) {
  const auto started = clock.now();
  const auto length = std::chrono::seconds(seconds);
  while (clock.now() - started < length) {
    if (interrupt.load()) return false;
    if (clock.sleep) clock.sleep(HEADLESS_WAIT_STEP);
    else std::this_thread::sleep_for(HEADLESS_WAIT_STEP);
  }
  return !interrupt.load();
}

}  // namespace

HeadlessOutcome run_headless(HeadlessController& controller, int seconds, std::ostream& out,
                             const std::atomic<bool>& interrupt, const HeadlessClock& clock) {
  const std::vector<Device> devices = controller.discover_devices();
  // An interrupt may have cut the discovery short (an OpenRGB server that never answers): its
  // list would be wrong, and the output is not switched on.
  if (interrupt.load()) return HeadlessOutcome::interrupted;
  out << "[headless] devices=" << devices.size() << '\n';
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const Device& device = devices[i];
    out << "[headless] " << i << ": " << device.name << " | leds=" << device.total_leds()
        << " | fw=" << device.firmware_version << '\n';
  }
  out.flush();

  controller.start();
  bool completed = false;
  try {
    completed = wait_for(seconds, interrupt, clock);
  } catch (...) {
    controller.stop(false);
    throw;
  }
  controller.stop(false);
  if (!completed) return HeadlessOutcome::interrupted;
  out << "[headless] stopped" << std::endl;
  return HeadlessOutcome::finished;
}

int run_headless_mode(int seconds, const HeadlessControllerFactory& make_controller) {
  if (!make_controller) throw std::runtime_error("this build has no lighting controller for headless mode");
  const InterruptSignals interrupt;
  const std::unique_ptr<HeadlessController> controller = make_controller(interrupt.requested());
  const HeadlessOutcome outcome = run_headless(*controller, seconds, std::cout, interrupt.requested());
  return outcome == HeadlessOutcome::interrupted ? INTERRUPTED_EXIT_CODE : 0;
}

}  // namespace brilvane
