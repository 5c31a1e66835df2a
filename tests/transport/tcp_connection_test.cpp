// The lookup of a host name under a cancel test: a wait that is already cancelled (the caller is
// stopping, or its bound has passed) asks the name server nothing, and a failed lookup comes back
// as the caller's own exception of its kind. A look at a port tells a name server that did not
// answer, and a name that has no address, from a port that refused, and a port that refused from
// one that gave no answer.
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "support/held_name_lookup.h"
#include "support/openrgb_sdk_server.h"
#include "support/required_service.h"
#include "support/silent_loopback_port.h"
#include "support/test_network.h"
#include "transport/tcp_connection.h"

namespace brilvane {
namespace {

constexpr const char* NAMED_HOST = "openrgb-pc.example";

// No lookup is begun, nor handed to a thread for later: a name server that never answers would
// otherwise gain one more waiting lookup at every attempt made after a stop. One that is not yet
// cancelled is asked, and given up on once the test says so.
TEST(TcpConnectionLookup, AWaitAlreadyCancelledAsksTheNameServerNothing) {
  const testing::HeldNameLookup name_server;
  const testing::ReleasedAtEnd release_at_end{name_server};
  const NameLookup lookup = name_server.lookup();
  const long copies_held = name_server.copies();
  const CancelCheck cancelled = [] { return true; };

  EXPECT_THROW(TcpConnection(NAMED_HOST, 6742, 1.0, cancelled, lookup), ConnectionError);
  EXPECT_EQ(probe_tcp_port(NAMED_HOST, 6742, 1.0, lookup, cancelled), PortProbe::lookup_unanswered);
  EXPECT_EQ(name_server.copies(), copies_held) << "a lookup is under way or kept for one";
  EXPECT_EQ(name_server.times_asked(), 0);

  std::atomic<bool> stop{false};
  auto attempt = std::async(std::launch::async, [&] {
    return probe_tcp_port(NAMED_HOST, 6742, 1.0, lookup, [&stop] { return stop.load(); });
  });
  EXPECT_TRUE(name_server.asked(1)) << "a wait not yet cancelled asks the name server";
  stop = true;
  EXPECT_EQ(attempt.get(), PortProbe::lookup_unanswered);
  EXPECT_EQ(name_server.times_asked(), 1);
}

// Thrown by a lookup: of `Kind`, but an object of the lookup's own.
template <class Kind>
struct LookupsOwn : Kind {
  using Kind::Kind;
};

// A failed lookup reaches the caller as an exception the caller made, of the failure's kind and
// with its text, also from a thread of its own (under a cancel test): nothing the lookup's thread
// made and may still let go of later is used on the caller's. A lookup that fails in any other way
// is a failed connection.
TEST(TcpConnectionLookup, ALookupsFailureIsThrownAgainAsTheCallersOwn) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    const std::type_info* kind;
    const char* text;
  };
  const Case cases[] = {
      {"no answer", [] { throw LookupsOwn<NameLookupUnanswered>("resolve: timed out"); }, &typeid(NameLookupUnanswered),
       "resolve: timed out"},
      {"no such name", [] { throw LookupsOwn<NameNotFound>("resolve: no such name"); }, &typeid(NameNotFound),
       "resolve: no such name"},
      {"a failed lookup", [] { throw LookupsOwn<ConnectionError>("resolve: bad flags"); }, &typeid(ConnectionError),
       "resolve: bad flags"},
      {"a failure of another kind", [] { throw std::runtime_error("resolver gone"); }, &typeid(ConnectionError),
       "resolver gone"},
      {"a failure that is no exception of the library's", [] { throw 7; }, &typeid(ConnectionError),
       "resolve openrgb-pc.example: unknown error"},
  };
  const CancelCheck never_cancelled = [] { return false; };
  for (const Case& c : cases) {
    for (const CancelCheck& cancelled : {CancelCheck{}, never_cancelled}) {
      SCOPED_TRACE(std::string(c.name) + (cancelled ? ", on a thread of its own" : ""));
      const NameLookup lookup = [fail = c.fail](const std::string&, int) -> std::vector<ResolvedAddress> {
        fail();
        return {};
      };
      try {
        look_up_host(NAMED_HOST, 6742, cancelled, lookup);
        ADD_FAILURE() << "the lookup's failure was lost";
      } catch (const ConnectionError& error) {
        EXPECT_TRUE(typeid(error) == *c.kind) << "caught " << typeid(error).name();
        EXPECT_STREQ(error.what(), c.text);
      }
    }
  }
}

// A loopback port that takes connections (the kernel completes them; none is accepted).
class ListeningPort {
 public:
  ListeningPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~ListeningPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  ListeningPort(const ListeningPort&) = delete;
  ListeningPort& operator=(const ListeningPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

TEST(TcpPortProbe, TellsAnUnknownHostNameFromARefusedPortAndThatFromOneThatGaveNoAnswer) {
  const ListeningPort listening;
  ASSERT_NE(listening.port(), 0) << "no loopback port to listen on";
  const int refusing = testing::free_loopback_port();
  const testing::SilentLoopbackPort silent;
  const testing::HeldNameLookup no_such_name(/*failing_at_once=*/1000);
  const testing::HeldNameLookup silent_name_server;
  const testing::ReleasedAtEnd release_at_end{silent_name_server};
  const NameLookup to_loopback = [](const std::string&, int port) { return system_name_lookup("127.0.0.1", port); };
  struct Case {
    const char* name;
    const char* host;
    NameLookup lookup;
    int port;
    PortProbe expected;
  };
  const Case cases[] = {
      {"a listening port", "127.0.0.1", {}, listening.port(), PortProbe::open},
      {"a refused port", "127.0.0.1", {}, refusing, PortProbe::closed},
      {"a name looked up", NAMED_HOST, to_loopback, listening.port(), PortProbe::open},
      {"a name looked up, its port refused", NAMED_HOST, to_loopback, refusing, PortProbe::closed},
      {"a port that neither takes nor refuses", "127.0.0.1", {}, silent.port(), PortProbe::no_answer},
      {"a name looked up, its port giving no answer", NAMED_HOST, to_loopback, silent.port(), PortProbe::no_answer},
      {"a name whose lookup failed otherwise", NAMED_HOST, [](const std::string&, int) -> std::vector<ResolvedAddress> {
         throw ConnectionError("resolve: Non-recoverable failure in name resolution");
       }, listening.port(), PortProbe::no_answer},
      {"a name the name server knows no address for", NAMED_HOST, no_such_name.lookup(), listening.port(),
       PortProbe::name_not_found},
      {"a name looked up to no address at all", NAMED_HOST, [](const std::string&, int) {
         return std::vector<ResolvedAddress>{};
       }, listening.port(), PortProbe::name_not_found},
      {"a name the name server does not answer for", NAMED_HOST, silent_name_server.lookup(), listening.port(),
       PortProbe::lookup_unanswered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The wait for a lookup is given up once the name server has been asked.
    const auto asked = [&] { return silent_name_server.times_asked() > 0; };
    EXPECT_EQ(probe_tcp_port(c.host, c.port, 0.3, c.lookup, asked), c.expected);
  }
  EXPECT_EQ(silent_name_server.times_asked(), 1);
}

// The system's resolver: a name that cannot exist (".invalid" is never given out) has no address,
// which is no closed port. Where no name server can be reached, the resolver says so instead, and
// the look at the port tells that. The test runs in a network of its own, so the question reaches
// no name server off this machine.
TEST(TcpPortProbe, TheSystemResolverTellsANameThatDoesNotExist) {
  const testing::TestNetwork network;
  BRILVANE_NEEDS_SERVICE(!network.unavailable().empty(), network.unavailable());
  constexpr const char* NO_SUCH_HOST = "no-such-host.invalid";
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(NO_SUCH_HOST, "6742", &hints, &found);
  if (found != nullptr) ::freeaddrinfo(found);
  ASSERT_TRUE(rc == EAI_NONAME || rc == EAI_AGAIN) << ::gai_strerror(rc);
  const PortProbe expected = rc == EAI_NONAME ? PortProbe::name_not_found : PortProbe::lookup_unanswered;
  EXPECT_EQ(probe_tcp_port(NO_SUCH_HOST, 6742, 1.0), expected);
  EXPECT_EQ(probe_tcp_port(NO_SUCH_HOST, 6742, 1.0, {}, [] { return false; }), expected);
}

}  // namespace
}  // namespace brilvane
