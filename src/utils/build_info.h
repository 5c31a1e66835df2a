#pragma once
// The product's name, and the version and date of this build: the project's version and the day
// of the commit it was built from (see cmake/BuildStamp.cmake). The variant ("Full" or "Lite")
// is not part of the name; it comes from the build variant.
#include <string_view>

#include "build_stamp.h"

namespace brilvane {

inline constexpr std::string_view APP_NAME = "Brilvane";
inline constexpr std::string_view APP_VERSION = "V" BRILVANE_VERSION;
inline constexpr std::string_view BUILD_DATE = BRILVANE_BUILD_DATE;

}  // namespace brilvane
