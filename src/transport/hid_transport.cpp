// Minimal stand-in; replaced by the real module.
#include "transport/hid_transport.h"

#include <stdexcept>

namespace brilvane {

int HIDTransport::send(const std::vector<uint8_t>&) { throw std::runtime_error("hid not connected"); }
bool HIDTransport::is_present() { return false; }
void HIDTransport::disconnect() {}

}  // namespace brilvane
