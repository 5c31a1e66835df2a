#pragma once
// The message boxes of the elevation and driver step, which runs before the application object
// exists: each box brings up a short-lived Qt application of its own when there is none. Where no
// display can be opened the box cannot be shown and the call throws std::runtime_error (the step
// then treats a question as answered No). Main thread only.
namespace brilvane {

inline constexpr const char* STARTUP_BOX_CAPTION = "Brilvane";

bool ask_pawnio_install();         // true for Yes
void show_pawnio_installed();
void show_pawnio_not_detected();

}  // namespace brilvane
