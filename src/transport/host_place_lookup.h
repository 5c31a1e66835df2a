#pragma once
// Whether a host is this machine, decided on the addresses it stands for: a loopback address, an
// unspecified one (0.0.0.0, ::, which reach this machine), or an address of one of this machine's
// network interfaces, is this machine's. A name is looked up as a connection looks it up, bounded
// and cut short the same way; a name with no address, or whose lookup was not answered, is not
// known to be this machine.
#include <span>
#include <string>
#include <vector>

#include "transport/tcp_connection.h"
#include "utils/host_place.h"

namespace brilvane {

// True when there is at least one address and every one is a loopback address (127.0.0.0/8, ::1,
// or either mapped into IPv6), an unspecified one, or an address of one of this machine's
// interfaces, as they are now.
bool is_this_machine(std::span<const ResolvedAddress> addresses);

// Where `host` stands, its name looked up through `lookup` (empty: the system's) while `cancelled`
// lets it (see look_up_host); `addresses`, when given, receives what it was looked up to. Never
// throws. Any thread.
HostPlace place_of_host(const std::string& host, int port, const CancelCheck& cancelled = {},
                        const NameLookup& lookup = {}, std::vector<ResolvedAddress>* addresses = nullptr) noexcept;

// The numeric form of an address ("127.0.0.1", "::1", "fe80::1%eth0"); empty when it has none.
std::string numeric_address(const ResolvedAddress& address);

// The addresses through which a server on this machine can be reached: 127.0.0.1, ::1, then those
// of its interfaces as they are now (loopback ones aside), in numeric form.
std::vector<std::string> this_machine_addresses();

}  // namespace brilvane
