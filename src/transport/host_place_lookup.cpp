#include "transport/host_place_lookup.h"

#include <ifaddrs.h>
#include <netdb.h>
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

bool is_ipv4_mapped(const IpBytes& bytes) {
  return std::all_of(bytes.begin(), bytes.begin() + 10, [](uint8_t b) { return b == 0; }) && bytes[10] == 0xff &&
         bytes[11] == 0xff;
}

bool is_loopback(const IpBytes& bytes) {
  static constexpr IpBytes IPV6_LOOPBACK{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return bytes == IPV6_LOOPBACK || (is_ipv4_mapped(bytes) && bytes[12] == 127);
}

// 0.0.0.0 or ::: a connection to it reaches this machine.
bool is_unspecified(const IpBytes& bytes) {
  static constexpr IpBytes IPV6_UNSPECIFIED{};
  return bytes == IPV6_UNSPECIFIED || (is_ipv4_mapped(bytes) && std::all_of(bytes.begin() + 12, bytes.end(), [](uint8_t b) {
                                         return b == 0;
                                       }));
}

// Calls `take` with each address of this machine's interfaces now; none when they cannot be read.
template <typename Take>
void for_each_interface_address(Take&& take) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr != nullptr) take(*entry->ifa_addr);
  }
  ::freeifaddrs(list);
}

std::vector<IpBytes> interface_addresses() {
  std::vector<IpBytes> found;
  for_each_interface_address([&](const sockaddr& address) {
    if (const auto bytes = ip_bytes(&address)) found.push_back(*bytes);
  });
  return found;
}

std::string numeric_form(const sockaddr* address, socklen_t length) {
  char text[NI_MAXHOST] = {};
  if (::getnameinfo(address, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) return {};
  return text;
}

}  // namespace

bool is_this_machine(std::span<const ResolvedAddress> addresses) {
  if (addresses.empty()) return false;
  std::optional<std::vector<IpBytes>> interfaces;  // read once, and only when a loopback test fails
  for (const ResolvedAddress& address : addresses) {
    const auto bytes = ip_bytes(reinterpret_cast<const sockaddr*>(&address.address));
    if (!bytes) return false;
    if (is_loopback(*bytes) || is_unspecified(*bytes)) continue;
    if (!interfaces) interfaces = interface_addresses();
    if (std::find(interfaces->begin(), interfaces->end(), *bytes) == interfaces->end()) return false;
  }
  return true;
}

HostPlace place_of_host(const std::string& host, int port, const CancelCheck& cancelled, const NameLookup& lookup,
                        std::vector<ResolvedAddress>* addresses) noexcept {
  try {
    std::vector<ResolvedAddress> found = look_up_host(host, port, cancelled, lookup);
    const bool here = is_this_machine(found);
    if (addresses != nullptr) *addresses = std::move(found);
    return here ? HostPlace::this_machine : HostPlace::other_machine;
  } catch (const NameLookupUnanswered&) {
    return HostPlace::lookup_unanswered;
  } catch (const NameNotFound&) {
    return HostPlace::name_not_found;
  } catch (...) {
    return HostPlace::lookup_failed;
  }
}

std::string numeric_address(const ResolvedAddress& address) {
  return numeric_form(reinterpret_cast<const sockaddr*>(&address.address), address.length);
}

std::vector<std::string> this_machine_addresses() {
  std::vector<std::string> found{"127.0.0.1", "::1"};
  for_each_interface_address([&](const sockaddr& address) {
    const auto bytes = ip_bytes(&address);
    if (!bytes || is_loopback(*bytes)) return;
    const std::string text =
        numeric_form(&address, address.sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    if (!text.empty() && std::find(found.begin(), found.end(), text) == found.end()) found.push_back(text);
  });
  return found;
}

}  // namespace brilvane
