#pragma once
// The lighting controller as headless mode drives it: builds one AppController from the user's
// settings and lends it to the headless runner. Main thread only.
#include <atomic>
#include <memory>

#include "app/startup/headless_runner.h"

namespace brilvane {

class AppController;

// Builds the controller (settings load, engines, workers); its device discovery ends early once
// `interrupt` is set, which must outlive the controller. Errors are thrown.
std::unique_ptr<HeadlessController> make_headless_controller(const std::atomic<bool>& interrupt);

// Headless mode's use of a controller built elsewhere (tests build theirs), which outlives it.
std::unique_ptr<HeadlessController> headless_controller_for(AppController& controller);

}  // namespace brilvane
