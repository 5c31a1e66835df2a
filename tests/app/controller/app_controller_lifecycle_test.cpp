#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <thread>

#include "support/app_controller_peer.h"
#include "support/eventually.h"
#include "support/fake_audio_system.h"
#include "support/fake_portaudio_backend.h"
#include "support/held_call.h"
#include "support/heap_mutex.h"
#include "support/lock_held_elsewhere.h"
#include "support/openrgb_sdk_server.h"
#include "transport/openrgb_wire.h"
#include "transport/protocol.h"
#include "support/simulated_ambient_controller.h"

namespace brilvane {
namespace {

using testing::make_test_controller;
using testing::make_test_device;
using testing::SimulatedRoutes;

// What the controller reported. Like all a controller calls into, declared before it: its
// threads (a loop left behind by a timed join among them) may report until it is gone.
struct StatusLog {
  // The callback keeps a pointer to this log, so the log must stay at the same address for as long
  // as the callback is installed.
  std::function<void(const std::string&)> receiver() {
    return [this](const std::string& status) {
      std::lock_guard lock(mutex);
      statuses.push_back(status);
    };
  }
  // Returns a copy made under the lock, so an assertion compares a fixed snapshot while threads
  // may still be reporting.
  std::vector<std::string> get() {
    std::lock_guard lock(mutex);
    return statuses;
  }
  test::HeapMutex<> mutex;
  std::vector<std::string> statuses;
};

// A generic frame report as written: report id 0, frame command, 16-bit length, then the colours.
bool is_black_frame(const std::vector<uint8_t>& written) {
  // The size test comes first because it guards the indexing and `begin() + 4`. It also rejects a
  // report of just the four header bytes, which `all_of` would otherwise accept as black since the
  // range is empty. The two length bytes are not checked.
  return written.size() > 4 && written[0] == 0x00 && written[1] == LEGACY_CMD_FRAME &&
         std::all_of(written.begin() + 4, written.end(), [](uint8_t b) { return b == 0; });
}

TEST(AppControllerLifecycle, StartTwiceReportsOnceAndStopBlacksOutTwice) {
  StatusLog log;
  auto c = make_test_controller({.clock = make_steady_clock()});
  c->on_status = log.receiver();
  AppControllerTestPeer peer(*c);
  SimulatedRoutes routes;
  auto strip = peer.route_generic_primary(routes, 3);
  c->start();
  c->start();
  EXPECT_TRUE(c->running);
  EXPECT_EQ(log.get(), (std::vector<std::string>{"running"}));
  // Polls for at most 400 x 5 ms = 2 s. The threads apply the priority on their own time, so the
  // count may still be below 3 when start() returns.
  for (int i = 0; i < 400 && c.tuning->threads_applied() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(c.tuning->threads_applied(), 3u) << "the loop and both workers apply the priority to themselves";
  const int applied = c.tuning->applications();
  EXPECT_EQ(applied, 3) << "once each, not every frame";
  c->set_game_fps_opt(true);
  // From a baseline of 3, three further applications make 6. The exact comparison after the wait
  // also catches a thread that applies the class more than once.
  for (int i = 0; i < 400 && c.tuning->applications() < applied + 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(c.tuning->applications(), applied + 3) << "a changed class is applied again by each thread";
  c->stop();
  EXPECT_FALSE(c->running);
  EXPECT_EQ(log.get(), (std::vector<std::string>{"running", "stopped"}));
  const auto sent = strip->written();
  // Must be an ASSERT: with fewer than two reports, `size() - 2` would wrap round and index far
  // outside the vector.
  ASSERT_GE(sent.size(), 2u);
  EXPECT_TRUE(is_black_frame(sent[sent.size() - 1]));
  EXPECT_TRUE(is_black_frame(sent[sent.size() - 2]));
  EXPECT_TRUE(peer.has_primary_route()) << "stop without disconnect keeps the routes";
  EXPECT_TRUE(peer.button_monitor_alive());
}

// An audio open held inside a library call that does not return (PortAudio's start reading a FIFO
// through ALSA's sound-server plug-in) holds up neither the loop nor the stop, whether it is the
// output's own open or a choice of the window reopening the stream the output records: the loop
// goes on rendering its music frames, the stop darkens the strip and returns, and an audio thread of the
// output, retired, counts as such until its call has returned. The open that comes back after
// the stop closes what it opened.
TEST(AppControllerLifecycle, AnAudioOpenHeldInsideTheSoundLibraryHoldsUpNeitherTheFramesNorTheStop) {
  for (const bool window_reopens : {false, true}) {
    SCOPED_TRACE(window_reopens ? "a choice of the window reopens the stream" : "the output's own open");
    auto c = make_test_controller({.clock = make_steady_clock()});
    auto endpoints = std::make_shared<testing::FakeAudioSystem>();
    if (window_reopens) {
      testing::FakeEndpointSpec speakers;
      speakers.friendly_name = "Speakers";
      speakers.packets = {testing::FakePacket{testing::float_bytes(std::vector<float>(960, 0.0f)), 480}};
      speakers.repeat_last_packet = true;
      endpoints->render = {speakers};
      endpoints->default_render[platform::E_MULTIMEDIA] = 0;
    } else {
      endpoints->create_status = platform::CallStatus::failure("PulseAudioError", "connect: Connection refused");
    }
    auto portaudio = std::make_shared<testing::FakePortAudioBackend>();
    const testing::HeldCall library;
    portaudio->on_initialize = library.call();
    portaudio->devices = {PaDeviceRecord{"pulse", 0, 32, 32, 44100.0, 0.1},
                          PaDeviceRecord{"Monitor of Speakers", 0, 2, 0, 48000.0, 0.2}};  // it would open
    c->audio_analyzer =
        std::make_unique<AudioAnalyzer>(c->audio_analyzer->bands, AudioAnalyzerBackends{endpoints, portaudio});
    c->set_audio_source("pc");
    AppControllerTestPeer peer(*c);
    SimulatedRoutes routes;
    auto strip = routes.ambient_controller("/dev/amb");
    peer.set_primary_route(routes.open(*strip), make_test_device("amb", 38, PROTOCOL_AMBIENT_HID_V1));
    // Music from the PC: the loop renders it with the analyser's capture settings.
    c->set_group_profile("monitor_strip",
                         {.mode = "wave", .mode_params = Json{{"transport_ui_mode", "music"}, {"audio_source", "pc"}}});
    // The loop's passes, counted where it reports its frame rate (the strip itself repeats the
    // last colours it was given, so its frames do not tell).
    const auto passes = std::make_shared<std::atomic<int>>(0);
    c->on_fps = [passes](double) { ++*passes; };
    const int retired_before = TimedThread::retired_bodies();
    c->start();
    std::thread choice;
    if (window_reopens) {
      ASSERT_TRUE(test::eventually([&] { return c->audio_analyzer->is_active(); })) << "the output never recorded";
      choice = std::thread([&] { c->audio_analyzer->set_pc_output_device(1); });  // through PortAudio
    }
    ASSERT_TRUE(library.entered()) << "nothing opened the sound source";
    const int passed = passes->load();
    EXPECT_TRUE(test::eventually([&] { return passes->load() >= passed + 5; }, std::chrono::seconds(10)))
        << "the loop waits for the audio open";
    c->stop(/*disconnect=*/true);
    EXPECT_FALSE(library.ran_out()) << "the stop waited for the audio open";
    EXPECT_EQ(strip->power(), false);
    EXPECT_EQ(TimedThread::retired_bodies(), retired_before + (window_reopens ? 0 : 1));
    library.release();
    if (choice.joinable()) choice.join();
    EXPECT_TRUE(
        test::eventually([&] { return TimedThread::retired_bodies() == retired_before; }, std::chrono::seconds(20)));
    ASSERT_EQ(portaudio->opened.size(), 1u) << "the open did not go on once its call returned";
    EXPECT_TRUE(portaudio->opened.front()->closed) << "the open that came back after the stop left its stream open";
    EXPECT_FALSE(c->audio_analyzer->is_active());
  }
}

// Stop is not skipped for an output that was never started: the device still gets its power-off
// reports, "stopped" is still reported and the priority is still put back.
TEST(AppControllerLifecycle, StopWithoutStartStillBlacksOutAndReleasesNothing) {
  StatusLog log;
  auto c = make_test_controller();
  c->on_status = log.receiver();
  AppControllerTestPeer peer(*c);
  SimulatedRoutes routes;
  auto controller = routes.ambient_controller("/dev/amb");
  peer.set_primary_route(routes.open(*controller), make_test_device("amb", 38, PROTOCOL_AMBIENT_HID_V1));
  c->stop();
  const auto requests = controller->requests();
  ASSERT_EQ(requests.size(), 2u) << "two power-off reports";
  for (const auto& request : requests) {
    EXPECT_EQ(request.command, AMBIENT_CMD_POWER);
    EXPECT_EQ(request.payload, std::vector<uint8_t>{0});
  }
  EXPECT_EQ(controller->power(), false);
  EXPECT_EQ(log.get(), (std::vector<std::string>{"stopped"}));
  EXPECT_EQ(c.tuning->calls(), (std::vector<std::string>{"priority:normal"})) << "no timer_end without a begin";
}

TEST(AppControllerLifecycle, BlackoutWaitsForTheControlLock) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  SimulatedRoutes routes;
  auto strip = peer.route_generic_primary(routes, 3);
  // Tells the main thread that the lock is really taken. Without this handshake stop() could win
  // the race for the lock and the test would prove nothing.
  std::atomic<bool> held{false};
  std::atomic<size_t> sent_while_held{0};
  std::thread monitor([&] {
    auto lock = peer.hold_control_lock();  // as the button monitor does while it polls
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Read before the lambda ends and drops the lock, so the number covers just the time the lock
    // was held. Any black frame sent without the lock would show up here.
    sent_while_held = strip->written().size();
  });
  while (!held) std::this_thread::yield();
  c->stop();
  monitor.join();
  EXPECT_EQ(sent_while_held, 0u);
  EXPECT_EQ(strip->written().size(), 2u);
}

TEST(AppControllerLifecycle, ProcessTuningFollowsTheLowImpactOption) {
  struct Case {
    bool low_impact;
    std::vector<std::string> start_calls;
  };
  // With the option off, start sets normal priority and begins the timer, and stop ends the timer
  // before it sets the priority. With it on, start lowers the priority and leaves the timer alone,
  // so stop has no timer to end.
  for (const Case& test : {Case{false, {"priority:normal", "timer_begin:1"}}, Case{true, {"priority:below_normal"}}}) {
    auto c = make_test_controller({.settings = {{"ui", {{"game_fps_opt", test.low_impact}}}}});
    c->start();
    EXPECT_EQ(c.tuning->calls(), test.start_calls);
    // Drops the calls made by start() so that those of stop() can be compared as a whole list.
    c.tuning->clear_calls();
    c->stop();
    std::vector<std::string> stop_calls;
    if (!test.low_impact) stop_calls.push_back("timer_end:1");
    stop_calls.push_back("priority:normal");
    EXPECT_EQ(c.tuning->calls(), stop_calls);
  }
}

TEST(AppControllerLifecycle, GameFpsOptionWhileStoppedAndRunning) {
  auto c = make_test_controller();
  c->set_game_fps_opt(true);
  EXPECT_EQ(c.tuning->calls(), (std::vector<std::string>{"priority:below_normal"})) << "at once, timer untouched";
  c.tuning->clear_calls();
  c->start();
  EXPECT_EQ(c.tuning->calls(), (std::vector<std::string>{"priority:below_normal"}));
  c.tuning->clear_calls();
  // Switching the option off while running catches up on the timer that start() left out, and does
  // so before raising the priority.
  c->set_game_fps_opt(false);
  EXPECT_EQ(c.tuning->calls(), (std::vector<std::string>{"timer_begin:1", "priority:normal"}));
  c.tuning->clear_calls();
  c->set_game_fps_opt(false);
  EXPECT_EQ(c.tuning->calls(), (std::vector<std::string>{"priority:normal"})) << "no second timer call";
  c->stop();
}

// An end call must be paired with a begin that succeeded. The failed begin leaves the timer flag
// off, and stop() then makes no timer_end call.
TEST(AppControllerLifecycle, FailingTimerResolutionIsNotReleasedLater) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  c.tuning->fail_timer = true;
  c->start();
  EXPECT_FALSE(peer.high_res_timer_on());
  c.tuning->clear_calls();
  c->stop();
  EXPECT_EQ(c.tuning->calls(), (std::vector<std::string>{"priority:normal"}));
}

TEST(AppControllerLifecycle, DiscoveryOnlyWhenNothingIsKnown) {
  testing::OpenRGBSdkServer server({.controllers = {testing::make_test_controller("Fan", 0, {testing::make_test_zone("Z", 4)})}});
  auto c = make_test_controller({.openrgb_port = server.port()});
  AppControllerTestPeer peer(*c);
  // A discovery connects afresh; the output's own search for the server (which may run whenever the
  // fake clock has raced ahead) uses the link it finds and is kept from running where none is left.
  const auto discovered_by = [&](auto&& power_on) {
    // Compares the server's connection count before and after the action. The counter only has to
    // grow, so links from earlier steps do not matter.
    const size_t links = server.connections_accepted();
    power_on();
    return server.connections_accepted() > links;
  };
  EXPECT_TRUE(c->start_needs_discovery());
  EXPECT_TRUE(discovered_by([&] { c->start(); }));
  EXPECT_FALSE(c->start_needs_discovery());
  c->stop();
  // The plain stop() before this kept the OpenRGB devices found by the first start, so something
  // is known and no new connection is expected.
  EXPECT_FALSE(discovered_by([&] { c->start(); })) << "only OpenRGB devices known: no discovery";
  c->stop(true);
  EXPECT_TRUE(test::eventually([&] { return !peer.button_monitor_alive(); })) << "the monitor did not end";
  EXPECT_TRUE(c->start_needs_discovery()) << "disconnect forgot the OpenRGB devices";
  {
    // Held across both the start and the disconnecting stop, so the output is stopped before its
    // own search could get the lock. A search in between would open a link and be mistaken for a
    // discovery.
    testing::LockHeldElsewhere<std::mutex> no_search(peer.openrgb_discovery_lock());
    EXPECT_FALSE(discovered_by([&] { c->start(/*discover_when_idle=*/false); })) << "the caller discovered already";
    c->stop(true);
  }
  EXPECT_TRUE(discovered_by([&] { c->start(); })) << "disconnect dropped every route";
  EXPECT_FALSE(peer.button_monitor_alive()) << "start does not bring the monitor back";
  c->stop();
}

TEST(AppControllerLifecycle, LoopReportsItsFrameRate) {
  test::HeapMutex<> mutex;
  // The `_any` variant is needed because `std::condition_variable` accepts only a lock on a plain
  // `std::mutex`.
  std::condition_variable_any cv;
  std::vector<double> rates;
  auto c = make_test_controller({.settings = {{"ui", {{"output_rate_hz", 20}}}}});
  c->on_fps = [&](double fps) {
    std::lock_guard lock(mutex);
    rates.push_back(fps);
    cv.notify_all();
  };
  c->start();
  {
    std::unique_lock lock(mutex);
    // The result of the wait is ignored. If five reports do not come within 5 s, the ASSERT on the
    // size fails after the stop.
    cv.wait_for(lock, std::chrono::seconds(5), [&] { return rates.size() >= 5; });
  }
  c->stop();
  std::lock_guard lock(mutex);
  ASSERT_GE(rates.size(), 5u);
  // Starts at 1, so the first report is not held to the rate. From the second on, each must lie
  // within 19.9 to 20.1.
  for (size_t i = 1; i < rates.size(); ++i) EXPECT_NEAR(rates[i], 20.0, 0.1) << "frame " << i;
}

TEST(AppControllerLifecycle, LoopLeftBehindBySlowJoinNeverRunsBesideTheNextOne) {
  test::HeapMutex<> mutex;
  std::condition_variable_any cv;
  bool release = false;
  std::thread::id first_loop;
  std::map<std::thread::id, int> calls;
  auto c = make_test_controller({.clock = make_steady_clock()});
  c->on_fps = [&](double) {
    std::unique_lock lock(mutex);
    // A default-constructed id stands for no thread, so the first caller records itself here and
    // later callers leave the value alone.
    if (first_loop == std::thread::id()) first_loop = std::this_thread::get_id();
    ++calls[std::this_thread::get_id()];
    // Wakes the test before this thread blocks itself. The wait below gives up the mutex, so the
    // second loop can enter the callback, and its own id lets it pass at once.
    cv.notify_all();
    // The first loop is stuck in its first frame, well past stop()'s join limit.
    cv.wait(lock, [&] { return release || std::this_thread::get_id() != first_loop; });
  };
  c->start();
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return first_loop != std::thread::id(); });
  }
  c->stop();  // the join runs out; the thread is kept, not forgotten
  c->start();
  {
    std::unique_lock lock(mutex);
    // The first thread is still blocked at this point, so its id cannot be reused and the second
    // loop must add an entry of its own.
    cv.wait_for(lock, std::chrono::seconds(5), [&] { return calls.size() >= 2; });
    release = true;
    cv.notify_all();
  }
  // Gives the released first loop time to run another frame if it wrongly went on. Such a frame
  // would raise its count to 2.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  c->stop();
  std::lock_guard lock(mutex);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[first_loop], 1) << "the stale loop ended at its next check";
}

TEST(AppControllerLifecycle, FrameErrorIsTracedAndTheLoopGoesOn) {
  test::HeapMutex<> mutex;
  std::vector<std::string> lines;
  std::atomic<int> frames{0};
  auto c = make_test_controller({.clock = make_steady_clock()});
  c.hid_bus->fail_enumeration(true);  // the refresh of the missing primary route throws
  c->on_trace = [&](const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  };
  c->on_fps = [&](double) {
    // The counter goes up before the throw, so the failing call counts as a frame too. Reaching 5
    // therefore needs three more calls after the exception.
    if (++frames == 2) throw std::runtime_error("window gone");
  };
  c->start();
  for (int i = 0; i < 400 && frames < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  c->stop();
  EXPECT_GE(frames, 5) << "neither a failing frame nor a throwing frame-rate receiver ends the loop";
  std::lock_guard lock(mutex);
  const auto errors = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("[trace:loop_error]") && line.ends_with(" error=std::runtime_error");
  });
  EXPECT_GE(errors, 1);
}

TEST(AppControllerLifecycle, SwallowedErrorsOfStartAndTheWorkersEachLeaveATraceLine) {
  test::HeapMutex<> mutex;
  std::vector<std::string> lines;
  auto c = make_test_controller({.clock = make_steady_clock()});
  c.hid_bus->fail_enumeration(true);  // the discovery of start() fails
  c.tuning->throw_on_apply = true;    // each output thread's first pass fails
  c->on_trace = [&](const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  };
  // Matches the start and the end of a line and ignores what lies between. It takes the lock
  // itself, so the caller must not hold it.
  const auto count = [&](std::string_view tag, std::string_view fields) {
    std::lock_guard lock(mutex);
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with(tag) && line.ends_with(fields);
    });
  };
  c->start();
  // Checked without polling, because start() runs its discovery before it returns. The workers
  // fail on their own threads, so their lines are waited for.
  EXPECT_EQ(count("[trace:start_discovery_error]", " error=std::runtime_error"), 1);
  EXPECT_TRUE(test::eventually([&] {
    return count("[trace:hid_worker_loop_error]", " role=combined error=std::runtime_error") == 1 &&
           count("[trace:hid_worker_loop_error]", " role=desk error=std::runtime_error") == 1;
  }));
  EXPECT_TRUE(c->running);
  c->stop();
}

// Whether an OpenRGB LED update lights something (a colour after its size and count fields is not
// black); none for any other packet.
std::optional<bool> lights(const testing::SdkPacket& packet) {
  size_t colours_at = 0;
  // Offset of the first colour byte. The zone update carries four more bytes, the zone index,
  // hence 10 instead of 6. Zero stays as the mark for a packet of another kind.
  if (packet.packet_id == OPENRGB_UPDATELEDS) colours_at = 6;
  if (packet.packet_id == OPENRGB_UPDATEZONELEDS) colours_at = 10;
  if (colours_at == 0 || packet.payload.size() < colours_at) return std::nullopt;
  return std::any_of(packet.payload.begin() + static_cast<std::ptrdiff_t>(colours_at), packet.payload.end(),
                     [](uint8_t byte) { return byte != 0; });
}

TEST(AppControllerLifecycle, AfterStopReturnsNothingButTheBlackoutReachesADevice) {
  // `exchange(false)` lets a single count request through to the delay. Later handshakes are
  // answered at once.
  std::atomic<bool> armed{true};
  std::atomic<bool> held{false};
  testing::OpenRGBSdkServer server({.controllers = {testing::make_test_controller(
                                        "Strip", 0, {testing::make_test_zone("Z", 4)})}});
  auto c = make_test_controller({.clock = make_steady_clock(), .openrgb_port = server.port()});
  // Solid green makes an ordinary frame lit, which is what lets the test tell it from the
  // blackout.
  c->set_group_profile("pc_peripheral", {.mode = "solid", .solid_color = std::vector<double>{0, 255, 0}});
  c->start();
  ASSERT_TRUE(test::eventually([&] { return server.count_of(OPENRGB_UPDATELEDS) > 0; }));

  // The connection breaks; the loop's next frame looks for the devices again and the new
  // connection's handshake takes 0.6 s, far longer than stop() waits for the loop.
  server.set_reply_hook([&](const testing::SdkPacket& request, std::vector<uint8_t>&) {
    if (request.packet_id == OPENRGB_REQUEST_CONTROLLER_COUNT && armed.exchange(false)) {
      held = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    return testing::OpenRGBSdkServer::ReplyAction::Send;
  });
  server.drop_connections();
  // Stop must come while the handshake is hanging, so the test waits for the hook to report it.
  ASSERT_TRUE(test::eventually([&] { return held.load(); }));
  c->stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // time for a stale frame to show

  const std::vector<testing::SdkPacket> received = server.received();
  const auto blackout = std::find_if(received.begin(), received.end(),
                                     [](const testing::SdkPacket& packet) { return lights(packet) == false; });
  // Without this ASSERT a missing blackout would leave an empty range, and the count of lit frames
  // after it would be 0 and pass.
  ASSERT_TRUE(blackout != received.end()) << "the blackout reached the device";
  const auto lit_after = std::count_if(blackout, received.end(),
                                       [](const testing::SdkPacket& packet) { return lights(packet) == true; });
  EXPECT_EQ(lit_after, 0) << "a colour frame followed the blackout";
  const std::vector<OpenRGBController> controllers = server.controllers();
  for (const auto& colour : controllers[0].colors) {
    // Green is the one channel the configured colour (0, 255, 0) lights, so checking it is enough
    // to see a leftover frame.
    EXPECT_EQ(colour.green, 0) << "the device ends dark";
  }
}

// The end of a process whose quit never came (its GUI thread held in a library call) while the
// output runs: the HID strip and the OpenRGB device end dark, and the loop, still running, sends
// nothing after the blackout. After a stop there is nothing left to switch off.
TEST(AppControllerLifecycle, TheProcessEndWhileTheOutputRunsLeavesEveryDeviceDark) {
  testing::OpenRGBSdkServer server({.controllers = {testing::make_test_controller(
                                        "Strip", 0, {testing::make_test_zone("Z", 4)})}});
  auto c = make_test_controller({.clock = make_steady_clock(), .openrgb_port = server.port()});
  c->set_group_profile("pc_peripheral", {.mode = "solid", .solid_color = std::vector<double>{0, 255, 0}});
  c->set_group_profile("monitor_strip", {.mode = "solid", .solid_color = std::vector<double>{255, 0, 0}});
  AppControllerTestPeer peer(*c);
  SimulatedRoutes routes;
  auto strip = peer.route_generic_primary(routes, 3);
  c->start();
  ASSERT_TRUE(test::eventually([&] { return server.count_of(OPENRGB_UPDATELEDS) > 0; }));
  ASSERT_TRUE(test::eventually([&] {
    const auto sent = strip->written();
    return !sent.empty() && !is_black_frame(sent.back());
  }));

  const size_t lit_packets = server.received().size();
  c->switch_off_at_process_end();
  const size_t strip_writes = strip->written().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // time for a stale frame to show
  const auto sent = strip->written();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_TRUE(is_black_frame(sent[sent.size() - 1]));
  EXPECT_TRUE(is_black_frame(sent[sent.size() - 2]));
  EXPECT_EQ(sent.size(), strip_writes) << "the strip was sent more after the blackout";
  ASSERT_TRUE(test::eventually([&] {
    const std::vector<testing::SdkPacket> received = server.received();
    return received.size() > lit_packets && lights(received.back()) == false;
  })) << "no blackout reached the OpenRGB device";
  const std::vector<testing::SdkPacket> received = server.received();
  const auto blackout = std::find_if(received.begin() + static_cast<std::ptrdiff_t>(lit_packets), received.end(),
                                     [](const testing::SdkPacket& packet) { return lights(packet) == false; });
  EXPECT_EQ(std::count_if(blackout, received.end(), [](const testing::SdkPacket& packet) { return lights(packet) == true; }),
            0)
      << "a colour frame followed the OpenRGB blackout";
  c->stop();
  const size_t after_stop = strip->written().size();
  c->switch_off_at_process_end();
  EXPECT_EQ(strip->written().size(), after_stop) << "dark already, the strip is sent nothing";
}

TEST(AppControllerLifecycle, ARouteReplacedWhileTheOutputRunsSwitchesTheNewControllerOn) {
  testing::OpenRGBSdkServer server({});
  auto c = make_test_controller({.settings = {{"hid", {{"identify_timeout_ms", 50}}}},
                                 .clock = make_steady_clock(),
                                 .openrgb_port = server.port()});
  AppControllerTestPeer peer(*c);
  auto first = std::make_shared<SimulatedAmbientController>("/dev/hidraw-first");
  c.hid_bus->attach(first);
  c->discover_devices();
  c->start();
  // Waits until the first controller is on and showing colours. The output has then finished
  // switching on, and the new controller needs that done again for itself.
  ASSERT_TRUE(test::eventually([&] { return first->power() == true && first->last_colour_frame().has_value(); }));

  // A device scan from the window while the output runs: the controller was re-plugged under a
  // new path, and the OpenRGB listing that follows the HID scan takes a while.
  c.hid_bus->detach(first);
  auto second = std::make_shared<SimulatedAmbientController>("/dev/hidraw-second");
  c.hid_bus->attach(second);
  // Each reply takes 100 ms, which keeps the scan busy after its HID part while the output loop
  // goes on making frames.
  server.set_reply_hook([](const testing::SdkPacket&, std::vector<uint8_t>&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return testing::OpenRGBSdkServer::ReplyAction::Send;
  });
  c->discover_devices();
  ASSERT_TRUE(peer.has_primary_route());

  // Power, mode and colours are awaited one by one, so a failure shows which step did not reach
  // the new controller.
  EXPECT_TRUE(test::eventually([&] { return second->power() == true; })) << "power-on reached the new controller";
  EXPECT_TRUE(test::eventually([&] { return second->mode() == std::array<uint8_t, 3>{0, 0, 1}; }))
      << "set-mode reached the new controller";
  EXPECT_TRUE(test::eventually([&] { return second->last_colour_frame().has_value(); }));
  c->stop();
}

}  // namespace
}  // namespace brilvane
