#pragma once
// The X11 path a screen sampler's back-end name runs on, as the user reads it in the status bar,
// the debug console and the diagnosis. Pure function; any thread.
#include <string>
#include <string_view>

namespace brilvane {

// "X11 SHM" for the duplication path ("dxcam"), "X11 GetImage" for the plain path ("mss-..."), any
// other name ("none", "mock", "timeout") as it is. The names themselves keep their historic
// spellings: stored reports and the diagnosis read them.
std::string capture_backend_label(std::string_view backend);

}  // namespace brilvane
