// Minimal stand-in; replaced by the real module.
#include "app/device_manager.h"

#include <utility>

namespace brilvane {

DeviceManager::DeviceManager(DeviceManagerOptions opts) : options(std::move(opts)) {
  OpenRGBTransportOptions transport_options;
  transport_options.host = options.openrgb_host;
  // A port outside 0..65535 is pulled to the nearer bound, so 70000 becomes 65535.
  transport_options.port = static_cast<int>(clamp_to_int(static_cast<double>(options.openrgb_port), 0, 65535));
  transport_options.auto_start = options.openrgb_auto_start;
  // Any other JSON type, null included, leaves the transport options' default path in place, where
  // get would throw.
  if (options.openrgb_executable_path.is_string()) {
    transport_options.executable_path = options.openrgb_executable_path.get<std::string>();
  }
  transport_options.swap_rb = options.openrgb_swap_rb;
  openrgb_transport = std::make_unique<OpenRGBTransport>(transport_options);
}

}  // namespace brilvane
