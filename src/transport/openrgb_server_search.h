#pragma once
// Where on this machine an OpenRGB SDK server answers on a port. A server is one that speaks the
// SDK protocol: it takes a connection and answers the protocol-version request (a server of
// protocol 0, which never answers that, the controller-count request sent behind it) with an SDK
// packet. Nothing else is asked of it, and nothing of it is changed. Blocking; any thread.
#include <optional>
#include <string>
#include <vector>

#include "transport/tcp_connection.h"

namespace brilvane {

// True when an OpenRGB SDK server answers at `address` (numeric) on `port`: the connection is
// taken within `connect_timeout_s` and its first answer begins within `reply_timeout_s`.
// `cancelled` ends every wait (false then). Never throws.
bool openrgb_server_answers(const std::string& address, int port, double connect_timeout_s, double reply_timeout_s,
                            const CancelCheck& cancelled = {}) noexcept;

// The first of this machine's addresses (this_machine_addresses) other than `skipped` where an
// OpenRGB SDK server answers on `port`; none when none does (or `cancelled` said so).
std::optional<std::string> openrgb_server_on_this_machine(int port, const std::vector<std::string>& skipped,
                                                          double connect_timeout_s, double reply_timeout_s,
                                                          const CancelCheck& cancelled = {});

}  // namespace brilvane
