// Where on this machine an OpenRGB SDK server answers on a port: a server of any protocol (one of
// protocol 0 never answers the version request) counts, whatever address of this machine it
// listens at; a port that refuses, one whose listener answers nothing, and one that speaks
// something else do not.
#include "transport/openrgb_server_search.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/closed_loopback_port.h"
#include "support/openrgb_sdk_server.h"

namespace brilvane {
namespace {

using testing::OpenRGBSdkServer;

constexpr double CONNECT_S = 0.3;
constexpr double REPLY_S = 1.0;

OpenRGBSdkServer::Config server_at(const std::string& host, std::optional<uint32_t> protocol = 4) {
  return {.protocol_version = protocol,
          .controllers = {testing::make_test_controller("Strip", 4, {testing::make_test_zone("Z", 3)})},
          .host = host};
}

TEST(OpenRGBServerSearch, AServerThatSpeaksTheProtocolAnswersAndNothingElseDoes) {
  const OpenRGBSdkServer modern(server_at("127.0.0.1"));
  const OpenRGBSdkServer old(server_at("127.0.0.1", std::nullopt));
  OpenRGBSdkServer silent(server_at("127.0.0.1"));
  silent.answer_nothing();
  OpenRGBSdkServer foreign(server_at("127.0.0.1"));
  foreign.set_reply_hook([](const testing::SdkPacket&, std::vector<uint8_t>& reply) {
    reply[3] = 'X';  // not the protocol's magic
    return OpenRGBSdkServer::ReplyAction::Send;
  });
  testing::ClosedLoopbackPort refusing;
  const struct {
    const char* name;
    int port;
    bool answers;
  } cases[] = {
      {"a server of protocol 4", modern.port(), true},
      {"a server of protocol 0", old.port(), true},
      {"a listener that answers nothing", silent.port(), false},
      {"a listener that speaks something else", foreign.port(), false},
      {"a port that refuses", refusing.port(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(openrgb_server_answers("127.0.0.1", c.port, CONNECT_S, REPLY_S), c.answers);
  }
  EXPECT_FALSE(openrgb_server_answers("127.0.0.1", modern.port(), CONNECT_S, REPLY_S, [] { return true; }))
      << "a cancelled look finds nothing";
}

// The server is found at the address it listens at, the addresses the caller already looked at
// aside.
TEST(OpenRGBServerSearch, FindsTheAddressOfThisMachineTheServerListensAt) {
  const OpenRGBSdkServer on_ipv6(server_at("::1"));
  EXPECT_EQ(openrgb_server_on_this_machine(on_ipv6.port(), {}, CONNECT_S, REPLY_S), "::1");
  EXPECT_EQ(openrgb_server_on_this_machine(on_ipv6.port(), {"::1"}, CONNECT_S, REPLY_S), std::nullopt);
  const OpenRGBSdkServer on_ipv4(server_at("127.0.0.1"));
  EXPECT_EQ(openrgb_server_on_this_machine(on_ipv4.port(), {"::1"}, CONNECT_S, REPLY_S), "127.0.0.1");
  testing::ClosedLoopbackPort nothing;
  EXPECT_EQ(openrgb_server_on_this_machine(nothing.port(), {}, CONNECT_S, REPLY_S), std::nullopt);
}

}  // namespace
}  // namespace brilvane
