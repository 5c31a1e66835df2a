#pragma once
// Headless mode: the lighting output for a fixed time without any window. Discovers the devices,
// lists them on the given stream, switches the output on, waits, and switches it off again.
// Main thread only; the controller's own threads do the work meanwhile.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "app/startup/interrupt_signals.h"
#include "models/device.h"

namespace brilvane {

// The controller operations headless mode drives (the lighting controller implements them).
class HeadlessController {
 public:
  virtual ~HeadlessController() = default;
  // Full blocking discovery; the inventory in order (a placeholder device when none is present).
  // Ends early once the interrupt the controller was built with is set.
  virtual std::vector<Device> discover_devices() = 0;
  // Output on, right after discover_devices (so without a discovery of its own): the output loop
  // runs in the background from here on.
  virtual void start() = 0;
  // Output off (blackout sent); `disconnect` false keeps the device routes open.
  virtual void stop(bool disconnect) = 0;
};

// Builds the controller (loads the settings, builds engines and workers); its discovery ends early
// once `interrupt` is set. Errors are thrown.
using HeadlessControllerFactory =
    std::function<std::unique_ptr<HeadlessController>(const std::atomic<bool>& interrupt)>;

inline constexpr std::chrono::milliseconds HEADLESS_WAIT_STEP{200};

// How the wait passes time; tests drive it without sleeping.
struct HeadlessClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  // One step of the wait; empty: a sleep that the interrupt ends at once (InterruptSignals::wait_for).
  std::function<void(std::chrono::milliseconds)> sleep;
  std::chrono::milliseconds step = HEADLESS_WAIT_STEP;  // the clock is read again after each
};

enum class HeadlessOutcome { finished, interrupted };

// Runs headless mode with `controller` for `seconds` (0 or less: no wait), writing the
// "[headless] " lines to `out`. The wait measures monotonic time in steps of 0.2 s and ends once
// `interrupt` has a signal, without finishing its step; `stop(false)` then still runs,
// "[headless] stopped" is not written and the result is `interrupted`. When a signal came by the
// time discovery returns (it may have cut the discovery short), nothing is listed, the output is
// never switched on (neither start nor stop) and the result is `interrupted`. Errors of discovery
// and start are thrown without a stop; an error of the wait runs `stop` and is then thrown; an
// error of `stop` is thrown.
HeadlessOutcome run_headless(HeadlessController& controller, int seconds, std::ostream& out,
                             const InterruptSignals& interrupt, const HeadlessClock& clock = {});

// Headless mode as the program runs it: builds the controller with `make_controller`, runs it with
// the process's standard output and the termination signals as the interrupt, and returns the
// exit code: 0 after a full run, the signal's (128 + its number: INTERRUPTED_EXIT_CODE after
// Ctrl+C) after an interrupt. Errors are thrown.
int run_headless_mode(int seconds, const HeadlessControllerFactory& make_controller);

}  // namespace brilvane
