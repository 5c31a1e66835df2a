// Minimal stand-in; replaced by the real module.
#include "transport/openrgb_transport.h"

#include <utility>

namespace brilvane {

OpenRGBTransport::OpenRGBTransport(OpenRGBTransportOptions options) : options_(std::move(options)) {}
std::vector<Device> OpenRGBTransport::discover_devices() { return {}; }
void OpenRGBTransport::disconnect() {}
bool OpenRGBTransport::send(const std::string&, const LedFrame&) { return false; }

}  // namespace brilvane
