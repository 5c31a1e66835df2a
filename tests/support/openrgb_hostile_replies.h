#pragma once
// Replies of a hostile or broken OpenRGB server, one small fixture per way such a peer once hurt
// the client: each reproduces its fault against the in-process SDK server (or as raw bytes for the
// decoder), so the fault stays mended.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/openrgb_sdk_server.h"
#include "transport/openrgb_records.h"

namespace brilvane::testing {

// A controller data block (in the layout of `version`) whose one zone carries a 2^31 x 2^31 matrix
// in an 8-byte matrix block: the cell count times four wraps to 0 in 64 bits.
std::vector<uint8_t> huge_matrix_controller_block(uint32_t version);

// A controller of `zone_count` zones that each claim `claim` LEDs while its LED list holds
// `listed` entries (0: an empty LED list).
OpenRGBController overclaiming_controller(size_t zone_count, uint32_t claim, size_t listed);

// Answers every controller count request with `count`, whatever the server holds.
OpenRGBSdkServer::ReplyHook answer_controller_count(uint32_t count);
// Sends every controller data reply with `extra_bytes` of padding after the block (which its size
// field allows), so each controller costs that much more to read.
OpenRGBSdkServer::ReplyHook pad_controller_data(size_t extra_bytes);
// Sends `block` as the payload of every controller data reply.
OpenRGBSdkServer::ReplyHook replace_controller_data(std::vector<uint8_t> block);
// Holds every controller data reply back for `delay`: a server that answers, slowly.
OpenRGBSdkServer::ReplyHook delay_controller_data(std::chrono::milliseconds delay);

}  // namespace brilvane::testing
