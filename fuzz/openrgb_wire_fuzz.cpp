// Bytes from an OpenRGB server: a packet header, a u32 reply and a controller data block. The first
// input byte picks the protocol version (0 to 4) the block is read in. Only the protocol error may
// leave the decoders; a decoded controller must encode again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "transport/openrgb_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t version = data[0] % (brilvane::OPENRGB_CLIENT_PROTOCOL_VERSION + 1);
  const std::span<const uint8_t> payload(data + 1, size - 1);
  try {
    (void)brilvane::decode_openrgb_header(payload);
  } catch (const brilvane::OpenRGBProtocolError&) {
  }
  try {
    (void)brilvane::decode_openrgb_u32(payload);
  } catch (const brilvane::OpenRGBProtocolError&) {
  }
  try {
    const auto controller = brilvane::decode_openrgb_controller(payload, version, 0);
    (void)brilvane::encode_openrgb_controller(controller, version);
  } catch (const brilvane::OpenRGBProtocolError&) {
  }
  return 0;
}
