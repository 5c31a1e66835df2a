// Minimal stand-in; replaced by the real module.
#include "utils/env_doctor.h"

namespace brilvane {

EnvReport diagnose(OpenRGBTransport&) {
  return {.summary = "windows=False, admin=False, pawnio=False, openrgb_exe=False, sdk_port=False, "
                     "openrgb_connected=False"};
}

EnvRepairResult repair(OpenRGBTransport& transport) { return {.report = diagnose(transport)}; }

}  // namespace brilvane
