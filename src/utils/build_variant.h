#pragma once
// Minimal stand-in; replaced by the real module.
// Features of this build.

namespace brilvane {

bool is_openrgb_enabled();
bool is_pawnio_enabled();

}  // namespace brilvane
