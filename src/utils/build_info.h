#pragma once
// The build's name, version and date, fixed at build time. APP_NAME carries "Lite" in every
// build; the variant's own display name comes from the build variant.
#include <string_view>

namespace brilvane {

inline constexpr std::string_view APP_NAME = "Brilvane Lite";
inline constexpr std::string_view APP_VERSION = "V2.0.23";
inline constexpr std::string_view BUILD_DATE = "2026-05-16";

}  // namespace brilvane
