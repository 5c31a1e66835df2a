// Headless mode of the real program against a loopback OpenRGB SDK server named in the user's
// settings document: the devices it lists, the rainbow frames they receive while the output runs
// and the blackout when it stops, at the end of the run and on an interrupt.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <set>
#include <tuple>

#include "main/openrgb_pictures.h"
#include "main/program_run.h"
#include "support/closed_loopback_port.h"
#include "support/eventually.h"
#include "support/held_call.h"
#include "support/openrgb_sdk_server.h"
#include "support/temp_folder.h"
#include "transport/openrgb_records.h"
#include "transport/openrgb_wire.h"

namespace brilvane {
namespace {

using testing::OpenRGBSdkServer;

// A hue sweep across the device: red, green and blue each lead somewhere along it.
bool is_rainbow(const std::vector<OpenRGBColor>& picture) {
  bool red = false, green = false, blue = false;
  for (const auto& c : picture) {
    red |= c.red > c.green && c.red > c.blue;
    green |= c.green > c.red && c.green > c.blue;
    blue |= c.blue > c.red && c.blue > c.green;
  }
  return red && green && blue;
}

size_t distinct_rainbows(const std::vector<std::vector<OpenRGBColor>>& pictures) {
  std::set<std::vector<std::tuple<int, int, int>>> seen;
  for (const auto& picture : pictures) {
    if (!is_rainbow(picture)) continue;
    std::vector<std::tuple<int, int, int>> key;
    for (const auto& c : picture) key.emplace_back(c.red, c.green, c.blue);
    seen.insert(key);
  }
  return seen.size();
}

class HeadlessEndToEnd : public ::testing::Test {
 protected:
  test::TempFolder home;
  // A motherboard whose empty addressable header gets sized on discovery, and a one-zone strip.
  OpenRGBSdkServer server{{.controllers = {
                               testing::make_test_controller("Test Board", OPENRGB_DEVICE_TYPE_MOTHERBOARD,
                                                             {testing::make_test_zone("Top", 6),
                                                              testing::make_test_zone("Addressable 1", 0)}),
                               testing::make_test_controller("Test Strip", 4, {testing::make_test_zone("Strip", 10)}),
                           }}};

  void SetUp() override { name_openrgb_server(server.port()); }

  // The user's settings document points the program at `port` and forbids starting a server.
  void name_openrgb_server(int port) {
    test::write_bytes(home / "Brilvane" / "config" / "default_settings.json",
                      R"({"openrgb": {"host": "127.0.0.1", "port": )" + std::to_string(port) +
                          R"(, "auto_start": false}})");
  }
  std::vector<std::string> environment() const { return {"LOCALAPPDATA=" + home.path().string()}; }

  static constexpr const char* DEVICE_LINES =
      "[headless] devices=2\n"
      "[headless] 0: Test Board | leds=14 | fw=openrgb\n"
      "[headless] 1: Test Strip | leds=10 | fw=openrgb\n";

  // Every device was put into direct mode, showed moving rainbow frames and ended black.
  void expect_rainbow_then_black() {
    const DevicePictures pictures = pictures_seen(server);
    ASSERT_EQ(pictures.size(), 2u);
    for (size_t device = 0; device < pictures.size(); ++device) {
      SCOPED_TRACE("device " + std::to_string(device));
      ASSERT_FALSE(pictures[device].empty());
      EXPECT_GE(distinct_rainbows(pictures[device]), 3u) << "the rainbow moves during the run";
      EXPECT_TRUE(all_black(pictures[device].back())) << "blackout at stop";
    }
    for (const auto& controller : server.controllers()) {
      ASSERT_NE(controller.current_mode(), nullptr);
      EXPECT_EQ(controller.current_mode()->name, "Direct") << controller.name;
    }
    EXPECT_TRUE(server.malformed_requests().empty());
  }
};

TEST_F(HeadlessEndToEnd, ListsTheServersDevicesLightsThemWithTheRainbowAndBlacksThemOut) {
  const auto run = test::run_program({"--headless", "--seconds", "1"}, environment());
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, std::string(DEVICE_LINES) + "[headless] stopped\n");
  EXPECT_EQ(server.client_name(), "Brilvane");
  expect_rainbow_then_black();
  EXPECT_EQ(server.controllers()[0].zones[1].leds_count, 8u) << "the empty addressable header was sized";
}

TEST_F(HeadlessEndToEnd, InterruptDuringTheWaitBlacksOutAndEndsWith130) {
  test::RunningProgram program({"--headless", "--seconds", "60"}, environment());
  ASSERT_TRUE(program.started());
  const bool lit = test::eventually(
      [&] {
        const DevicePictures pictures = pictures_seen(server);
        return pictures.size() == 2 && distinct_rainbows(pictures[0]) >= 3 && distinct_rainbows(pictures[1]) >= 3;
      },
      std::chrono::seconds(20));
  ASSERT_TRUE(lit) << program.out_so_far();
  program.send_signal(SIGINT);
  const auto run = program.wait();
  ASSERT_FALSE(run.timed_out) << "the interrupt ends the wait";
  EXPECT_EQ(run.exit_code, 130) << run.err;
  EXPECT_EQ(run.out, DEVICE_LINES) << "no stopped line after an interrupt";
  expect_rainbow_then_black();
}

// A termination (a service manager's stop) ends the run as Ctrl+C does, with its own exit code.
TEST_F(HeadlessEndToEnd, TerminationDuringTheWaitBlacksOutAndEndsWith143) {
  test::RunningProgram program({"--headless", "--seconds", "60"}, environment());
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(test::eventually([&] { return program.out_so_far() == DEVICE_LINES; }, std::chrono::seconds(20)))
      << program.out_so_far();
  const bool lit = test::eventually(
      [&] {
        const DevicePictures pictures = pictures_seen(server);
        return pictures.size() == 2 && distinct_rainbows(pictures[0]) >= 3 && distinct_rainbows(pictures[1]) >= 3;
      },
      std::chrono::seconds(20));
  ASSERT_TRUE(lit) << program.out_so_far();
  program.send_signal(SIGTERM);
  const auto run = program.wait();
  ASSERT_FALSE(run.timed_out) << "the termination ends the wait";
  EXPECT_EQ(run.signal, 0) << "handled, not killed";
  EXPECT_EQ(run.exit_code, 143) << run.err;
  expect_rainbow_then_black();
}

// Holds the server's answers to a device count until released (at the latest when it ends, or
// after HeldCall's limit), so a test can act while the program is still finding its devices.
class HeldDeviceCount {
 public:
  explicit HeldDeviceCount(OpenRGBSdkServer& server) {
    server.set_reply_hook([hold = held_.call()](const testing::SdkPacket& request, std::vector<uint8_t>&) {
      if (request.packet_id == OPENRGB_REQUEST_CONTROLLER_COUNT) hold();
      return OpenRGBSdkServer::ReplyAction::Send;
    });
  }
  ~HeldDeviceCount() { release(); }
  bool wait_until_asked() const { return held_.entered(); }
  void release() const { held_.release(); }

 private:
  const testing::HeldCall held_;
};

// The server keeps its answer (for the 10 s an answer may take): Ctrl+C ends the discovery at
// once, lists nothing (the list would be cut short) and never switches the output on.
TEST_F(HeadlessEndToEnd, InterruptWhileTheDevicesAreFoundEndsTheRunAndNeverLightsThem) {
  HeldDeviceCount held(server);
  test::RunningProgram program({"--headless", "--seconds", "60"}, environment());
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(held.wait_until_asked()) << program.out_so_far();
  program.send_signal(SIGINT);
  const auto run = program.wait(std::chrono::seconds(8));
  held.release();
  ASSERT_FALSE(run.timed_out) << "the interrupt ends the discovery";
  EXPECT_EQ(run.exit_code, 130) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(server.count_of(OPENRGB_UPDATELEDS) + server.count_of(OPENRGB_UPDATEZONELEDS), 0u)
      << "the output was never switched on";
}

// A server that is away for a while (restarted, or started after the program as at login) has its
// devices lit again by the running program, without a scan, and blacked out at its end.
TEST_F(HeadlessEndToEnd, AServerThatRestartsOrStartsLateIsLitAgain) {
  testing::ClosedLoopbackPort no_server_yet;
  const int port = no_server_yet.port();
  name_openrgb_server(port);
  const auto strip_server = [port] {
    return std::make_unique<OpenRGBSdkServer>(OpenRGBSdkServer::Config{
        .controllers = {testing::make_test_controller("Test Strip", 4, {testing::make_test_zone("Strip", 10)})},
        .port = port});
  };
  const auto lit = [](OpenRGBSdkServer& server) {
    return test::eventually(
        [&] {
          const DevicePictures pictures = pictures_seen(server);
          return pictures.size() == 1 && distinct_rainbows(pictures[0]) >= 3;
        },
        std::chrono::seconds(40));
  };

  test::RunningProgram program({"--headless", "--seconds", "120"}, environment());
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(test::eventually([&] { return program.out_so_far().find("devices=") != std::string::npos; },
                               std::chrono::seconds(20)));
  no_server_yet.release();
  auto late = strip_server();  // after the program has looked once and found nothing
  ASSERT_TRUE(lit(*late)) << "a server started after the program stays dark\n" << program.out_so_far();

  late.reset();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  auto restarted = strip_server();
  ASSERT_TRUE(lit(*restarted)) << "a restarted server stays dark";
  program.send_signal(SIGINT);
  const auto run = program.wait();
  EXPECT_EQ(run.exit_code, 130) << run.err;
  EXPECT_TRUE(all_black(pictures_seen(*restarted)[0].back())) << "blackout at the end";
}

TEST_F(HeadlessEndToEnd, NoDeviceAtAllListsThePlaceholder) {
  OpenRGBSdkServer empty_server({});
  name_openrgb_server(empty_server.port());
  const auto run = test::run_program({"--headless", "--seconds", "0"}, environment());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "[headless] devices=1\n"
            "[headless] 0: Virtual Brilvane Hub | leds=60 | fw=sim\n"
            "[headless] stopped\n");
  EXPECT_GT(empty_server.count_of(OPENRGB_REQUEST_CONTROLLER_COUNT), 0u) << "the server was asked";
  EXPECT_EQ(empty_server.count_of(OPENRGB_SET_CLIENT_NAME), 1u)
      << "one discovery before the output starts, not a second one as it starts";
}

}  // namespace
}  // namespace brilvane
