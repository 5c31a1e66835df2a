#pragma once
// The ambient-light controller's report protocol in one include: constants and command codes,
// report framing with its CRC-8, the request builders and the identify reply parser.
#include "transport/ambient_packet.h"     // IWYU pragma: export
#include "transport/command_builders.h"   // IWYU pragma: export
#include "transport/identify_reply.h"     // IWYU pragma: export
#include "transport/protocol_constants.h" // IWYU pragma: export
