#pragma once
// What a strip preview of the main window shows.
#include <algorithm>

#include "ui/widgets/scene_strip_preview.h"

namespace brilvane::test {

inline bool all_black(const SceneStripPreview& strip) {
  return std::all_of(strip.frame().begin(), strip.frame().end(), [](const Rgb& led) { return led == Rgb{}; });
}

}  // namespace brilvane::test
