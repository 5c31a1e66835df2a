// A report read from the controller: framing and check byte, the command-channel form, and the
// heartbeat payload of a valid report turned into an identify record. None of them may fail on
// any input except with the parsers' own documented error.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "transport/ambient_packet.h"
#include "transport/identify_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (const auto report = brilvane::_parse_ambient_packet(bytes)) {
    (void)brilvane::_ambient_identify_from_payload(report->payload);
  }
  try {
    (void)brilvane::parse_ambient_command_response(bytes);
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
