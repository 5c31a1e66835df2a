// Minimal stand-in; replaced by the real module.
#include "utils/build_variant.h"

namespace brilvane {

bool is_openrgb_enabled() { return true; }
bool is_pawnio_enabled() { return true; }

}  // namespace brilvane
