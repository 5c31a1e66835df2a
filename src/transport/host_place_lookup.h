#pragma once
// Whether a host is this machine, decided on the addresses it stands for: a loopback address, or
// an address of one of this machine's network interfaces, is this machine's. A name is looked up
// as a connection looks it up, bounded and cut short the same way; a name with no address, or
// whose lookup was not answered, is not known to be this machine.
#include <span>
#include <string>

#include "transport/tcp_connection.h"
#include "utils/host_place.h"

namespace brilvane {

// True when there is at least one address and every one is a loopback address (127.0.0.0/8, ::1,
// or either mapped into IPv6) or an address of one of this machine's interfaces, as they are now.
bool is_this_machine(std::span<const ResolvedAddress> addresses);

// Where `host` stands, its name looked up through `lookup` (empty: the system's) while `cancelled`
// lets it (see look_up_host). Never throws. Any thread.
HostPlace place_of_host(const std::string& host, int port, const CancelCheck& cancelled = {},
                        const NameLookup& lookup = {}) noexcept;

}  // namespace brilvane
