#pragma once
// The lighting controller as headless mode drives it: builds one AppController from the user's
// settings and lends it to the headless runner. Main thread only.
#include <memory>

#include "app/startup/headless_runner.h"

namespace brilvane {

// Builds the controller (settings load, engines, workers); errors are thrown.
std::unique_ptr<HeadlessController> make_headless_controller();

}  // namespace brilvane
