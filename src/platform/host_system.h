#pragma once
// Which system this build of the platform layer serves. Readers that treat Windows-only remedies
// (administrator relaunch, kernel drivers) differently ask here instead of assuming Windows.

namespace brilvane {

inline constexpr bool HOST_IS_WINDOWS = false;  // the Linux layer

}  // namespace brilvane
