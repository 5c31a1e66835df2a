// Whether a host is this machine: its loopback addresses and the addresses of its own interfaces
// are, every other address is not, and a name is judged by what it is looked up to. A name that
// has no address, or whose lookup was not answered, is not known to be this machine.
#include "transport/host_place_lookup.h"

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>

#include <optional>

#include "support/held_name_lookup.h"

namespace brilvane {
namespace {

constexpr const char* NAMED_HOST = "openrgb-pc.example";

std::vector<ResolvedAddress> numeric(const std::string& address) { return look_up_host(address, 6742); }

// An address of one of this machine's interfaces that is no loopback address, as text; none where
// the machine has no such interface.
std::optional<std::string> interface_address(int family) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> found;
  for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != family) continue;
    const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    char text[NI_MAXHOST] = {};
    if (::getnameinfo(entry->ifa_addr, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) continue;
    const std::string address = text;
    // A link-local IPv6 address needs its interface named to be reached; leave it out.
    if (address.starts_with("127.") || address == "::1" || address.find('%') != std::string::npos) continue;
    found = address;
  }
  ::freeifaddrs(list);
  return found;
}

TEST(HostPlace, LoopbackAndInterfaceAddressesAreThisMachinesAndNoOthers) {
  struct Case {
    std::string address;
    bool this_machine;
  };
  std::vector<Case> cases = {
      {"127.0.0.1", true},        {"127.1.2.3", true},  {"::1", true},         {"::ffff:127.0.0.1", true},
      {"198.51.100.7", false},    {"203.0.113.9", false}, {"2001:db8::1", false}, {"::ffff:203.0.113.9", false},
      // The unspecified addresses: a connection to them reaches this machine.
      {"0.0.0.0", true},          {"::", true},          {"::ffff:0.0.0.0", true},
  };
  for (const int family : {AF_INET, AF_INET6}) {
    if (const auto own = interface_address(family)) cases.push_back({*own, true});
  }
  if (const auto own = interface_address(AF_INET)) cases.push_back({"::ffff:" + *own, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(is_this_machine(numeric(c.address)), c.this_machine);
    EXPECT_EQ(place_of_host(c.address, 6742), c.this_machine ? HostPlace::this_machine : HostPlace::other_machine);
  }
  // A name is this machine's only where all it stands for is.
  std::vector<ResolvedAddress> mixed = numeric("127.0.0.1");
  const std::vector<ResolvedAddress> elsewhere = numeric("203.0.113.9");
  mixed.insert(mixed.end(), elsewhere.begin(), elsewhere.end());
  EXPECT_FALSE(is_this_machine(mixed));
  EXPECT_FALSE(is_this_machine({}));
}

TEST(HostPlace, ANameIsJudgedByWhatItIsLookedUpTo) {
  const testing::HeldNameLookup silent_name_server;
  const testing::ReleasedAtEnd release_at_end{silent_name_server};
  const auto answering = [](const char* address) {
    return NameLookup([address](const std::string&, int port) { return look_up_host(address, port); });
  };
  const auto failing = [](auto error) {
    return NameLookup([error](const std::string&, int) -> std::vector<ResolvedAddress> { throw error; });
  };
  const struct {
    const char* name;
    NameLookup lookup;
    HostPlace expected;
  } cases[] = {
      {"looked up to a loopback address", answering("127.0.0.1"), HostPlace::this_machine},
      {"looked up to another machine's address", answering("198.51.100.7"), HostPlace::other_machine},
      {"a name with no address", failing(NameNotFound("resolve: no such name")), HostPlace::name_not_found},
      {"a name the resolver gave up on", failing(NameLookupUnanswered("resolve: try again")),
       HostPlace::lookup_unanswered},
      {"a name whose lookup failed otherwise", failing(ConnectionError("resolve: failure")), HostPlace::lookup_failed},
      {"a name the name server does not answer for", silent_name_server.lookup(), HostPlace::lookup_unanswered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The wait for a lookup is given up once the silent name server has been asked.
    EXPECT_EQ(place_of_host(NAMED_HOST, 6742, [&] { return silent_name_server.times_asked() > 0; }, c.lookup),
              c.expected);
  }
  EXPECT_EQ(silent_name_server.times_asked(), 1);
  // The system's resolver: "localhost" is this machine.
  EXPECT_EQ(place_of_host("localhost", 6742), HostPlace::this_machine);
}

}  // namespace
}  // namespace brilvane
