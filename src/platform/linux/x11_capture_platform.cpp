// On Linux every capture path of the sampler runs over X11: shared-memory duplication, plain
// image requests and RandR display devices.
#include "platform/linux/randr/randr_display_devices.h"
#include "platform/linux/x11_getimage/getimage_context.h"
#include "platform/linux/x11_shm/shm_duplication.h"
#include "platform/screen_capture.h"

namespace brilvane {

ScreenCapturePlatform default_screen_capture_platform() {
  ScreenCapturePlatform platform;
  platform.full_backend_table = true;
  platform.open_grab_context = [] { return std::make_shared<X11GetImageContext>(); };
  platform.duplication = std::make_shared<X11ShmDuplicationLayer>();
  platform.display_devices = std::make_shared<RandrDisplayDevices>();
  return platform;
}

}  // namespace brilvane
