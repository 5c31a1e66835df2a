/*
 * Looks for a server by trying this machine's addresses one after another, each over its own
 * connection that sends two requests and checks the header of whatever comes back; the first
 * address that passes ends the search.
 */
#include "transport/openrgb_server_search.h"

#include <algorithm>

#include "transport/host_place_lookup.h"
#include "transport/openrgb_wire.h"

namespace brilvane {

bool openrgb_server_answers(const std::string& address, int port, double connect_timeout_s, double reply_timeout_s,
                            const CancelCheck& cancelled) noexcept {
  try {
    TcpConnection connection(address, port, connect_timeout_s, cancelled);
    OpenRGBWriter version;
    version.u32(OPENRGB_CLIENT_PROTOCOL_VERSION);
    std::vector<uint8_t> requests = encode_openrgb_packet(0, OPENRGB_REQUEST_PROTOCOL_VERSION, version.take());
    const std::vector<uint8_t> count = encode_openrgb_packet(0, OPENRGB_REQUEST_CONTROLLER_COUNT, {});
    requests.insert(requests.end(), count.begin(), count.end());
    // Both requests go out in one send, so a single wait for an answer covers either kind of
    // server.
    connection.send_all(requests, reply_timeout_s);
    if (!connection.has_arrived(OPENRGB_HEADER_SIZE, reply_timeout_s)) return false;
    // Any packet of the protocol will do (a server may send a list-changed notice first); a
    // header that is not one throws.
    decode_openrgb_header(connection.held(OPENRGB_HEADER_SIZE));
    return true;
  } catch (...) {
    // Whatever is thrown above, a malformed header included, counts as no answer, which also keeps
    // the noexcept promise.
    return false;
  }
}

std::optional<std::string> openrgb_server_on_this_machine(int port, const std::vector<std::string>& skipped,
                                                          double connect_timeout_s, double reply_timeout_s,
                                                          const CancelCheck& cancelled) {
  for (const std::string& address : this_machine_addresses()) {
    // A cancelled probe returns the same false as a silent address, so this check is what stops
    // the loop from moving on.
    if (cancelled && cancelled()) return std::nullopt;
    // The match is on exact text, so entries must be spelled as this_machine_addresses spells
    // them.
    if (std::find(skipped.begin(), skipped.end(), address) != skipped.end()) continue;
    if (openrgb_server_answers(address, port, connect_timeout_s, reply_timeout_s, cancelled)) return address;
  }
  return std::nullopt;
}

}  // namespace brilvane
