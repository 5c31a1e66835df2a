/*
 * Drives HIDTransport against a simulated bus and controller, so opening, I/O, presence and
 * failures can be checked without hardware. A typical test connects by path, sends packets that
 * the controller records or answers, and reads input back through receive. The controller also
 * counts reads, open handles and misplaced calls, which shows what the transport did to its device
 * and not just what it returned. connect reports failure as false, while send and receive throw
 * std::runtime_error. The last test makes these calls from several threads while the transport
 * closes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "models/device.h"
#include "support/simulated_ambient_controller.h"
#include "support/simulated_hid_bus.h"
#include "transport/hid_transport.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

using namespace std::chrono_literals;

// GoogleTest builds a new fixture for each test, so the bus, the controller and any injected
// faults start afresh.
class HidTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { bus->attach(controller); }

  std::unique_ptr<HIDTransport> make_transport(std::optional<int> vid = std::nullopt,
                                               std::optional<int> pid = std::nullopt) {
    return std::make_unique<HIDTransport>(vid, pid, bus);
  }

  template <typename Call>
  static std::string error_of(Call call) {
    // Catches std::runtime_error and its subclasses; another exception type escapes and fails the
    // test. The text "no error" marks a call that returned.
    try {
      call();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "no error";
  }

  std::shared_ptr<SimulatedHidBus> bus = std::make_shared<SimulatedHidBus>();
  std::shared_ptr<SimulatedAmbientController> controller =
      std::make_shared<SimulatedAmbientController>("/dev/hidraw-sim0");
};

TEST_F(HidTransportTest, IdentifiesSimulatedControllerByPath) {
  auto transport = make_transport();
  ASSERT_TRUE(transport->connect(controller->path_text()));
  EXPECT_EQ(transport->device_path(), controller->record().path);

  // The 64 packet bytes plus the report id that send puts in front make 65.
  EXPECT_EQ(transport->send(build_identify_packet()), 65);
  const auto reply = transport->receive(100);
  const auto record = parse_identify_response(reply);
  EXPECT_EQ(record["protocol"], PROTOCOL_AMBIENT_HID_V1);
  EXPECT_EQ(record["firmware_version"], "1.2.3");

  // The next identify request is answered with JSON instead of an ambient packet. It names no
  // protocol, so the parser fills in "legacy".
  controller->set_legacy_identify_reply(R"({"device_name": "Desk bar", "metadata": {"role": "desk"}})");
  transport->send(build_identify_packet());
  const auto legacy = parse_identify_response(transport->receive(100));
  EXPECT_EQ(legacy["device_name"], "Desk bar");
  EXPECT_EQ(legacy["protocol"], "legacy");
}

TEST_F(HidTransportTest, ReportIdRules) {
  auto transport = make_transport();
  ASSERT_TRUE(transport->connect(controller->path_text()));
  const auto packet = build_power_packet(true);
  std::vector<uint8_t> packet_with_id{0x00};
  packet_with_id.insert(packet_with_id.end(), packet.begin(), packet.end());
  const std::vector<uint8_t> starts_with_zero = {0x00, 0x02, 0x03};

  // The 0x00 report id is added unless the data already begins with 0x00. So 64 bytes go out as
  // 65, three bytes starting with zero stay three, and empty data becomes the single id byte. Data
  // whose real first byte is zero therefore needs its id put in front by the caller.
  EXPECT_EQ(transport->send(packet), 65);
  EXPECT_EQ(transport->send(starts_with_zero), 3);
  EXPECT_EQ(transport->send({}), 1);
  const auto written = controller->written();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0], packet_with_id);
  EXPECT_EQ(written[1], starts_with_zero);
  EXPECT_EQ(written[2], std::vector<uint8_t>{0x00});
  EXPECT_EQ(controller->power(), true);
}

TEST_F(HidTransportTest, ClosedTransportRefusesIo) {
  auto transport = make_transport();
  EXPECT_EQ(error_of([&] { transport->send(build_identify_packet()); }), "hid not connected");
  EXPECT_EQ(error_of([&] { transport->receive(0); }), "hid not connected");
  ASSERT_TRUE(transport->connect(controller->path_text()));
  transport->disconnect();
  // The second call finds nothing to close and must pass without an error.
  transport->disconnect();
  EXPECT_EQ(error_of([&] { transport->send(build_identify_packet()); }), "hid not connected");
  EXPECT_EQ(error_of([&] { transport->receive(10); }), "hid not connected");
  EXPECT_EQ(controller->open_handles(), 0);
  // Presence needs an open transport: the controller is still on the bus here.
  EXPECT_FALSE(transport->is_present());
  // A closed transport opens again.
  EXPECT_TRUE(transport->connect(controller->path_text()));
}

TEST_F(HidTransportTest, ReceivePolling) {
  auto transport = make_transport();
  ASSERT_TRUE(transport->connect(controller->path_text()));
  controller->push_button_report(1, 1);
  // A timeout of zero or less returns before the device is read, so the queued button report is
  // not lost and is the first thing receive(100) returns below.
  EXPECT_TRUE(transport->receive(0).empty());
  EXPECT_TRUE(transport->receive(-5).empty());
  EXPECT_EQ(controller->read_calls(), 0);

  controller->push_input({0xAB});
  const auto button = parse_ambient_command_response(transport->receive(100));
  EXPECT_EQ(button.command, AMBIENT_CMD_BUTTON_REPORT);
  EXPECT_EQ(transport->receive(100), std::vector<uint8_t>{0xAB});  // one report per call, any length

  // Polled until the deadline, not one read and give up (a loose bound: a loaded machine sleeps long).
  const int reads_before = controller->read_calls();
  EXPECT_TRUE(transport->receive(50).empty());
  EXPECT_GE(controller->read_calls() - reads_before, 2);
  // A 1 ms poll (the button monitor's) is a single read.
  const int reads_before_poll = controller->read_calls();
  EXPECT_TRUE(transport->receive(1).empty());
  EXPECT_EQ(controller->read_calls() - reads_before_poll, 1);
}

TEST_F(HidTransportTest, ConnectRules) {
  auto transport = make_transport();
  // With no ids and no path there is nothing to select a device by.
  EXPECT_FALSE(transport->connect());
  EXPECT_FALSE(transport->connect(""));
  EXPECT_FALSE(transport->connect("/dev/hidraw-missing"));
  EXPECT_EQ(error_of([&] { transport->send({}); }), "hid not connected");

  ASSERT_TRUE(transport->connect(controller->path_text()));
  auto other = std::make_shared<SimulatedAmbientController>("/dev/hidraw-sim1");
  bus->attach(other);
  // On an open transport connect returns true without opening the path it was given, so true does
  // not prove that this path is in use. Switching devices takes a disconnect first.
  EXPECT_TRUE(transport->connect(other->path_text()));  // stays on its interface
  transport->send(build_pc_channel_packet());
  EXPECT_EQ(controller->pc_channel_switches(), 1);
  EXPECT_EQ(other->open_handles(), 0);

  auto by_ids = make_transport(0x1A86, 0x2107);
  ASSERT_TRUE(by_ids->connect());
  EXPECT_TRUE(by_ids->device_path().empty());
  EXPECT_TRUE(by_ids->is_present());
  bus->detach(controller);
  EXPECT_TRUE(by_ids->is_present());  // no path to check against
  by_ids->disconnect();
  EXPECT_FALSE(by_ids->is_present());
}

TEST_F(HidTransportTest, FailedOpenLeavesTransportClosed) {
  auto transport = make_transport();
  // Non-blocking mode is set on a handle that is already open, so connect has to close it again on
  // this failure or the handle count would stay at 1.
  controller->fail_set_nonblocking(true);
  EXPECT_FALSE(transport->connect(controller->path_text()));
  EXPECT_EQ(controller->open_handles(), 0);
  // A stored path is therefore no sign that the transport is open.
  EXPECT_EQ(transport->device_path(), controller->record().path);  // recorded before opening
  controller->fail_set_nonblocking(false);
  controller->fail_open(true);
  EXPECT_FALSE(transport->connect(controller->path_text()));
  EXPECT_EQ(error_of([&] { transport->receive(1); }), "hid not connected");
}

TEST_F(HidTransportTest, LibraryFailuresBecomeErrors) {
  auto transport = make_transport();
  ASSERT_TRUE(transport->connect(controller->path_text()));
  controller->fail_writes("Broken pipe");
  EXPECT_EQ(error_of([&] { transport->send(build_identify_packet()); }), "hid write failed: Broken pipe");
  controller->fail_reads("I/O error");
  EXPECT_EQ(error_of([&] { transport->receive(10); }), "hid read failed: I/O error");

  // Unplugged while open: I/O fails, presence is lost.
  controller->fail_writes("");
  controller->fail_reads("");
  EXPECT_TRUE(transport->is_present());
  bus->detach(controller);
  EXPECT_FALSE(transport->is_present());
  EXPECT_EQ(error_of([&] { transport->send({}); }), "hid write failed: device disconnected");
  // Plugged back in under the same path: present again.
  bus->attach(controller);
  // Presence is looked up by path at the time of the call, so it comes back without a new connect.
  EXPECT_TRUE(transport->is_present());
}

TEST_F(HidTransportTest, FailingEnumerationNeverDeclaresDeviceMissing) {
  auto transport = make_transport();
  ASSERT_TRUE(transport->connect(controller->path_text()));
  // A listing that fails proves nothing about the device, so an open transport still counts as
  // present; it takes a working listing without the path to make it absent. After disconnect the
  // answer is false even though the listing still fails.
  bus->fail_enumeration(true);
  EXPECT_TRUE(transport->is_present());
  transport->disconnect();
  EXPECT_FALSE(transport->is_present());
}

TEST_F(HidTransportTest, EnumerationThroughProcessDefault) {
  // The static enumerate_devices and a default-built transport use the back-end installed here.
  // Being declared first, this guard is destroyed after both transports.
  ScopedDefaultHidBackend installed(bus);
  auto foreign = std::make_shared<SimulatedHidDevice>(
      HidEnumerationRecord{{'/', 'k'}, 0x046D, 0xC52B, 0x0001, "USB Receiver", "Logitech"});
  bus->attach(foreign);

  EXPECT_EQ(HIDTransport::enumerate_devices(0x1A86, 0x2107), std::vector{controller->record()});
  EXPECT_EQ(HIDTransport::enumerate_devices(0x1A86).size(), 2u);  // one id alone lists everything
  EXPECT_EQ(HIDTransport::enumerate_devices().size(), 2u);
  // 0x12345 needs more than 16 bits; it matches no device and raises no error.
  EXPECT_TRUE(HIDTransport::enumerate_devices(0x1A86, 0x12345).empty());

  HIDTransport transport;  // built on the installed default
  EXPECT_TRUE(transport.connect(controller->path_text()));

  // An unavailable back-end is treated differently from a failing listing: the open transport now
  // counts as absent.
  bus->set_available(false);
  EXPECT_TRUE(HIDTransport::enumerate_devices().empty());
  EXPECT_FALSE(transport.is_present());
  HIDTransport fresh;
  EXPECT_FALSE(fresh.connect(controller->path_text()));
}

TEST_F(HidTransportTest, SharedTransportSerialisesCallsAndSurvivesClose) {
  auto transport = std::shared_ptr<HIDTransport>(make_transport());
  ASSERT_TRUE(transport->connect(controller->path_text()));
  // The delay stretches device calls, so calls that were not serialised would be likely to overlap
  // and be counted.
  controller->set_io_delay(50us);

  std::atomic<bool> closed{false};
  std::atomic<int> unexpected_errors{0};
  const auto worker = [&](auto call) {
    // call is copied because the thread outlives this parameter. The remaining captures refer to
    // locals of the test, which stay valid because the threads are joined before it ends.
    return std::thread([&, call] {
      for (int i = 0; i < 200; ++i) {
        try {
          call();
        } catch (const std::runtime_error& e) {
          // After the close the one tolerated error is "hid not connected"; other texts, or any
          // runtime error before the close, are counted.
          if (!closed || std::string(e.what()) != "hid not connected") ++unexpected_errors;
        }
      }
    });
  };
  std::vector<std::thread> threads;
  threads.push_back(worker([&] { transport->send(build_power_packet(true)); }));
  threads.push_back(worker([&] { transport->receive(1); }));
  threads.push_back(worker([&] { controller->push_button_report(2, 1); }));
  threads.push_back(worker([&] { transport->is_present(); }));
  std::this_thread::sleep_for(5ms);
  // The flag must be set before disconnect. In the other order a worker could get "hid not
  // connected" while closed was still false and count a legitimate error as unexpected.
  closed = true;
  transport->disconnect();
  // The counters are final once the workers have ended, so the checks come after the joins. Zero
  // calls after close means disconnect did not pull the handle away from a call in progress.
  for (auto& t : threads) t.join();

  EXPECT_EQ(unexpected_errors, 0);
  EXPECT_EQ(controller->overlapping_calls(), 0);
  EXPECT_EQ(controller->calls_after_close(), 0);
  EXPECT_EQ(controller->open_handles(), 0);
}

}  // namespace
}  // namespace brilvane
