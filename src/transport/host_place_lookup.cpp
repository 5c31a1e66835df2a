/*
 * Tells whether a host name leads to this machine by resolving it and comparing the results with
 * loopback and the local interface addresses. place_of_host runs the lookup and maps its result or
 * exception to a HostPlace, while is_this_machine compares addresses in the common form made by
 * ip_bytes. A single address found elsewhere rules this machine out.
 */
#include "transport/host_place_lookup.h"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace brilvane {
namespace {

// An IP address as 16 bytes, an IPv4 one in its IPv6-mapped form, so both forms compare equal.
using IpBytes = std::array<uint8_t, 16>;

std::optional<IpBytes> ip_bytes(const sockaddr* address) {
  if (address == nullptr) return std::nullopt;
  IpBytes bytes{};
  if (address->sa_family == AF_INET) {
    bytes[10] = bytes[11] = 0xff;
    // sin_addr is in network byte order, so the copy puts the first octet at index 12, where
    // is_loopback reads it.
    std::memcpy(&bytes[12], &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
    return bytes;
  }
  if (address->sa_family == AF_INET6) {
    std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
    return bytes;
  }
  return std::nullopt;
}

bool is_loopback(const IpBytes& bytes) {
  static constexpr IpBytes IPV6_LOOPBACK{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // Only the first octet is compared, so the whole 127 block counts as loopback. The mapped prefix
  // must match as well, because an ordinary IPv6 address may hold 127 at index 12.
  const bool ipv4_mapped = std::all_of(bytes.begin(), bytes.begin() + 10, [](uint8_t b) { return b == 0; }) &&
                           bytes[10] == 0xff && bytes[11] == 0xff;
  return bytes == IPV6_LOOPBACK || (ipv4_mapped && bytes[12] == 127);
}

// The addresses of this machine's interfaces now; empty when they cannot be read.
std::vector<IpBytes> interface_addresses() {
  std::vector<IpBytes> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return found;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // Entries with no address or of another family give nothing and are skipped.
    if (const auto bytes = ip_bytes(entry->ifa_addr)) found.push_back(*bytes);
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace

bool is_this_machine(std::span<const ResolvedAddress> addresses) {
  // Without this test an empty list would skip the loop and count as this machine.
  if (addresses.empty()) return false;
  std::optional<std::vector<IpBytes>> interfaces;  // read once, and only when a loopback test fails
  for (const ResolvedAddress& address : addresses) {
    const auto bytes = ip_bytes(reinterpret_cast<const sockaddr*>(&address.address));
    // An address of an unknown family cannot be matched, so it counts as foreign.
    if (!bytes) return false;
    if (is_loopback(*bytes)) continue;
    // If the interfaces cannot be read, the list stays empty and a non-loopback address counts as
    // another machine; the read is not repeated within this call.
    if (!interfaces) interfaces = interface_addresses();
    if (std::find(interfaces->begin(), interfaces->end(), *bytes) == interfaces->end()) return false;
  }
  return true;
}

HostPlace place_of_host(const std::string& host, int port, const CancelCheck& cancelled,
                        const NameLookup& lookup) noexcept {
  try {
    const std::vector<ResolvedAddress> addresses = look_up_host(host, port, cancelled, lookup);
    return is_this_machine(addresses) ? HostPlace::this_machine : HostPlace::other_machine;
  } catch (const NameLookupUnanswered&) {
    return HostPlace::lookup_unanswered;
  } catch (const NameNotFound&) {
    return HostPlace::name_not_found;
  } catch (...) {
    // Catches whatever the two handlers above do not name; an exception leaving this noexcept
    // function would end the process.
    return HostPlace::lookup_failed;
  }
}

}  // namespace brilvane
