#pragma once
// The moving colour test pattern that stands in when no desktop image exists: red sweeps across
// the width, green down the height, blue along the diagonal, all drifting with time (repeats
// every 100 s).
#include "models/frames.h"

namespace brilvane {

// The pattern at `seconds` after the sampler's start, width x height (both >= 1).
ScreenFrame synthetic_frame(int width, int height, double seconds);

}  // namespace brilvane
