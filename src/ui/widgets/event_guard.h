#pragma once
// Keeps an exception from leaving a Qt event handler, slot or callback: an exception that escapes
// into Qt's event loop ends the whole process. The failure is written as "[ui] <what>: <error>"
// to the standard error stream (which the runtime log captures) and the event loop carries on.
// GUI thread only.
#include <exception>
#include <iostream>
#include <utility>

namespace brilvane {

template <typename Step>
void run_guarded(const char* what, Step&& step) noexcept {
  try {
    std::forward<Step>(step)();
  } catch (const std::exception& error) {
    std::cerr << "[ui] " << what << ": " << error.what() << std::endl;
  } catch (...) {
    std::cerr << "[ui] " << what << ": unknown error" << std::endl;
  }
}

}  // namespace brilvane
