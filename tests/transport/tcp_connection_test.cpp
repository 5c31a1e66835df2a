// The lookup of a host name under a cancel test: a wait that is already cancelled (the caller is
// stopping, or its bound has passed) asks the name server nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "support/held_name_lookup.h"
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
  EXPECT_FALSE(is_tcp_port_open(NAMED_HOST, 6742, 1.0, lookup, cancelled));
  EXPECT_EQ(name_server.copies(), copies_held) << "a lookup is under way or kept for one";
  EXPECT_EQ(name_server.times_asked(), 0);

  std::atomic<bool> stop{false};
  auto attempt = std::async(std::launch::async, [&] {
    return is_tcp_port_open(NAMED_HOST, 6742, 1.0, lookup, [&stop] { return stop.load(); });
  });
  EXPECT_TRUE(name_server.asked(1)) << "a wait not yet cancelled asks the name server";
  stop = true;
  EXPECT_FALSE(attempt.get());
  EXPECT_EQ(name_server.times_asked(), 1);
}

}  // namespace
}  // namespace brilvane
