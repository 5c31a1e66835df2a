#include "app/startup/headless_runner.h"

#include <iostream>
#include <stdexcept>

#include "app/startup/termination_watch.h"

namespace brilvane {
namespace {

// True when the whole wait passed, false when `interrupt` ended it.
bool wait_for(int seconds, const InterruptSignals& interrupt, const HeadlessClock& clock) {
  const auto started = clock.now();
  const auto length = std::chrono::seconds(seconds);
  while (clock.now() - started < length) {
    if (interrupt.requested().load()) return false;
    // A Ctrl+C ends the step at once: the run ends when it is told, not up to a step later.
    if (clock.sleep) clock.sleep(clock.step);
    else interrupt.wait_for(clock.step);
  }
  return !interrupt.requested().load();
}

}  // namespace

HeadlessOutcome run_headless(HeadlessController& controller, int seconds, std::ostream& out,
                             const InterruptSignals& interrupt, const HeadlessClock& clock) {
  const std::vector<Device> devices = controller.discover_devices();
  // An interrupt may have cut the discovery short (an OpenRGB server that never answers): its
  // list would be wrong, and the output is not switched on.
  if (interrupt.requested().load()) return HeadlessOutcome::interrupted;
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
  const InterruptSignals interrupt(TERMINATION_SIGNALS);
  const std::unique_ptr<HeadlessController> controller = make_controller(interrupt.requested());
  const HeadlessOutcome outcome = run_headless(*controller, seconds, std::cout, interrupt);
  if (outcome != HeadlessOutcome::interrupted) return 0;
  return interrupt.received() != 0 ? signal_exit_code(interrupt.received()) : INTERRUPTED_EXIT_CODE;
}

}  // namespace brilvane
