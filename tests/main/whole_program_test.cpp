// The whole program as a user meets it: on an X server of its own with a window manager and its
// tray, the simulated controller on its HID bus and a loopback OpenRGB server. The global hot-keys
// switch the output off and on and go through the four modes; the devices show each mode, the choice
// survives a restart, and quitting from the tray blacks the devices out. With "Start minimized"
// every start leaves the window iconic, and the task bar and the tray bring it back, with the debug
// console beside it. A termination signal at a box or dialog of the window ends the program, and so
// does Ctrl+C, as a quit. For an OpenRGB host that is not this machine, or another address of this
// machine than the one the user's own server listens at, neither the start nor Repair Env ends
// that server or starts one.
#include <gtest/gtest.h>
#include <netdb.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/startup/session_files.h"
#include "main/gui_probe_client.h"
#include "main/openrgb_pictures.h"
#include "main/program_run.h"
#include "main/runtime_logs.h"
#include "main/window_keys.h"
#include "platform/linux/x11_hotkeys/x11_hotkey_registrar.h"
#include "support/eventually.h"
#include "support/closed_loopback_port.h"
#include "support/fake_hotkey_registrar.h"
#include "support/german_numeric_locale.h"
#include "support/key_values.h"
#include "support/openrgb_sdk_server.h"
#include "support/openrgb_server_process.h"
#include "support/required_service.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/test_network.h"
#include "support/window_manager_desktop.h"
#include "support/x11_client.h"
#include "transport/protocol_constants.h"
#include "utils/global_hotkeys.h"

namespace brilvane {
namespace {

using namespace std::chrono_literals;
using testing::OpenRGBSdkServer;

// The window manager's own workspace keys would take the program's mode hot-keys.
constexpr const char* WINDOW_MANAGER_PREFERENCES =
    "KeySysWorkspace1=\"\"\nKeySysWorkspace2=\"\"\nKeySysWorkspace3=\"\"\n"
    "KeySysWorkspace4=\"\"\nKeySysWorkspaceLast=\"\"\n";

// What the simulated controller was last told, from the state file its program writes.
struct ControllerState {
  std::map<std::string, std::string> values;

  static ControllerState read(const std::filesystem::path& file) {
    return ControllerState{test::key_values(test::read_bytes(file))};
  }
  std::string get(const std::string& key) const {
    const auto found = values.find(key);
    return found == values.end() ? "" : found->second;
  }
  // The controller's mode, the first byte of its last set-mode report; -1 before any.
  int mode() const {
    const std::string text = get("mode");
    return text.empty() || text == "none" ? -1 : std::stoi(text.substr(0, text.find(',')));
  }
  int colour_frames() const {
    const std::string text = get("colour_frames");
    return text.empty() ? 0 : std::stoi(text);
  }
  bool last_frame_black() const {
    const std::string frame = get("last_frame");
    return !frame.empty() && frame != "none" && frame.find_first_not_of("0 ") == std::string::npos;
  }
};

size_t colour_updates(const OpenRGBSdkServer& server) {
  return server.count_of(OPENRGB_UPDATELEDS) + server.count_of(OPENRGB_UPDATEZONELEDS);
}

class WholeProgram : public ::testing::Test {
 protected:
  test::TempFolder home;
  test::TempFolder runtime;
  std::filesystem::path config = home / "Brilvane" / "config";
  std::filesystem::path controller_state = runtime / "controller_state";
  OpenRGBSdkServer server{{.controllers = {testing::make_test_controller(
                               "Test Strip", 4, {testing::make_test_zone("Strip", 10)})}}};
  // An X server of the test's own (the shared one's keyboard grabs and focus stay untouched) with
  // a window manager and its tray; DISPLAY points at it while the test runs.
  std::unique_ptr<testing::WindowManagerDesktop> desktop;
  test::ScopedEnv display;
  int screen_width = 1920;
  int screen_height = 1080;

  void SetUp() override {
    BRILVANE_NEEDS_SERVICE(
        !testing::WindowManagerDesktop::missing_program().empty() || !std::filesystem::exists(test::XDOTOOL),
        "needs Xvfb, icewm and xdotool (scripts/setup.sh installs them)");
    desktop = std::make_unique<testing::WindowManagerDesktop>(screen_width, screen_height, WINDOW_MANAGER_PREFERENCES);
    ASSERT_EQ(desktop->unavailable(), "") << "no X server with a tray";
    display.set("DISPLAY", desktop->display());
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    // Quitting is the tray's; the OpenRGB server is the test's own, never one the program starts.
    test::write_bytes(config / "default_settings.json",
                      R"({"language": "en-US", "openrgb": {"host": "127.0.0.1", "auto_start": false, "port": )" +
                          std::to_string(server.port()) +
                          R"(}, "ui": {"close_to_minimize": true, "debug_console": false}})");
  }

  // `extra_environment` joins the program's environment; waits for the main window to show.
  std::unique_ptr<test::RunningProgram> start(const std::vector<std::string>& extra_environment = {}) {
    auto program = launch(extra_environment);
    // The tray icon is a visible window of the program too; the main window is found by its title.
    EXPECT_FALSE(test::wait_for_window(program->pid(), test::MAIN_WINDOW_TITLE, 60s).empty()) << "no main window";
    return program;
  }

  // The same without waiting for a window.
  std::unique_ptr<test::RunningProgram> launch(const std::vector<std::string>& extra_environment = {}) {
    std::vector<std::string> environment{"LOCALAPPDATA=" + home.path().string(),
                                         "XDG_RUNTIME_DIR=" + runtime.path().string(), "QT_QPA_PLATFORM=xcb",
                                         "BRILVANE_CONTROLLER_STATE=" + controller_state.string(),
                                         // The environment check's notice (what it finds depends on the
                                         // machine) would block the tray's menu while it asks.
                                         "QUORVALE_ENV_CHECK_DELAY_MS=600000"};
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    return std::make_unique<test::RunningProgram>(std::vector<std::string>{}, environment,
                                                  BRILVANE_SIMULATED_CONTROLLER_PROGRAM);
  }

  ControllerState controller() const { return ControllerState::read(controller_state); }

  // Presses a global hot-key (xdotool key names) wherever the focus is.
  static void hot_key(const std::string& keys) {
    const test::ProgramRun pressed = test::RunningProgram({"key", "--clearmodifiers", keys}, {}, test::XDOTOOL).wait(10s);
    ASSERT_EQ(pressed.exit_code, 0) << pressed.err;
  }

  // Waits for the output to come on by itself after the start (the automatic power-on): the
  // controller is switched on and both kinds of device receive frames.
  void wait_for_power_on() {
    ASSERT_TRUE(test::eventually([&] { return controller().get("power") == "on"; }, 30s)) << controller().get("power");
    const int frames = controller().colour_frames();
    const size_t updates = colour_updates(server);
    EXPECT_TRUE(test::eventually([&] { return controller().colour_frames() > frames + 10; }, 30s));
    EXPECT_TRUE(test::eventually([&] { return colour_updates(server) > updates + 10; }, 30s));
  }

  // The power hot-key switches the output off (the controller is switched off and the OpenRGB
  // device goes black) and on again.
  void switch_power_off_and_on() {
    hot_key("ctrl+alt+p");
    ASSERT_TRUE(test::eventually([&] { return controller().get("power") == "off"; }, 30s)) << controller().get("power");
    EXPECT_TRUE(test::eventually([&] { return all_black(pictures_seen(server)[0].back()); }, 30s));
    hot_key("ctrl+alt+p");
    wait_for_power_on();
  }

  // Chooses a mode with its hot-key: the controller is set to it. The modes the program renders
  // (the screen, and music from the PC's sound) stream frames to both kinds of device; the black
  // desktop gives black frames. The palette and scene modes the controller renders itself, and the
  // OpenRGB device shows their colours.
  void choose_mode(const std::string& keys, int mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const int frames = controller().colour_frames();
    const size_t updates = colour_updates(server);
    hot_key(keys);
    ASSERT_TRUE(test::eventually([&] { return controller().mode() == mode; }, 30s)) << controller().get("mode");
    if (mode == AMBIENT_MODE_SCREEN) {
      EXPECT_TRUE(test::eventually([&] { return controller().colour_frames() > frames + 10; }, 30s));
      EXPECT_TRUE(test::eventually([&] { return colour_updates(server) > updates + 10; }, 30s));
    } else {
      EXPECT_TRUE(test::eventually(
          [&] { return colour_updates(server) > updates && !all_black(pictures_seen(server)[0].back()); }, 30s));
    }
  }

  // Quits through the tray icon's menu, its last entry. Says what went wrong, "" when the quit was chosen.
  static std::string quit_from_tray(pid_t pid) {
    const std::string icon = test::tray_icon_window(pid);
    if (icon.empty()) return "no tray icon";
    const std::vector<std::string> before = test::visible_windows(pid);
    const test::ProgramRun opened =
        test::RunningProgram({"mousemove", "--window", icon, "4", "4", "click", "3"}, {}, test::XDOTOOL).wait(10s);
    if (opened.exit_code != 0) return "clicking the icon " + icon + ": " + opened.err;
    const std::string menu = test::wait_for_new_window(pid, before);
    if (menu.empty()) return "no menu from the icon " + icon;
    const test::ProgramRun chosen = test::RunningProgram({"key", "Up", "Return"}, {}, test::XDOTOOL).wait(10s);
    return chosen.exit_code == 0 ? "" : "choosing the quit: " + chosen.err;
  }
};

// A termination that comes while the controller install dialog writes the layout the user just
// changed waits for that write and then ends the program; it is not lost.
TEST_F(WholeProgram, ATerminationWhileTheInstallDialogWritesItsLastLayoutStillEnds) {
  test::GuiProbeClient probe((runtime / "probe").string());
  ASSERT_TRUE(probe.made());
  const auto program = start({"BRILVANE_GUI_PROBE=" + probe.fifo()});
  ASSERT_TRUE(program->started());
  ASSERT_GE(probe.gap_of("install_dialog"), 0.0);
  ASSERT_GE(probe.gap_of("install_count_up"), 0.0);
  program->send_signal(SIGTERM);  // the dialog's close now writes the new layout
  const test::ProgramRun run = program->wait(30s);
  ASSERT_FALSE(run.timed_out) << "the program did not end";
  EXPECT_EQ(run.exit_code, 143) << run.err;
  EXPECT_TRUE(_read_json(config / "session_state.json").value("clean_exit", false));
}

// A termination at a box or dialog of the window ends the program through its quit, with the exit
// code of the signal and the user's settings kept: the hot-key warning the start shows when another
// program holds the power key in both its forms, a dialog, and a box over a dialog.
TEST_F(WholeProgram, TerminationAtEachBoxOfTheWindowEndsItWithTheSignalsCode) {
  const struct {
    const char* box;
    std::vector<std::string> opened_by;  // probe commands, one window each
    bool power_key_held = false;         // then the warning comes by itself
    int signal = SIGTERM;
  } rows[] = {
      {"the hot-key warning of the start", {}, true},
      {"the settings dialog", {"settings_open"}},
      {"a box over the settings dialog", {"settings_open", "language_check_open"}},
      {"the audio settings dialog", {"audio_settings_open"}},
      {"the light strip's installation dialog", {"install_dialog"}},
      {"Ctrl+C at the settings dialog", {"settings_open"}, false, SIGINT},
  };
  const std::string user_settings = test::read_bytes(config / "default_settings.json");
  int run_number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.box);
    test::write_bytes(config / "default_settings.json", user_settings);
    const testing::X11Client holder(desktop->display());
    ASSERT_TRUE(holder.connected());
    X11HotkeyRegistrar registrar(holder.handle(), holder.root());
    testing::FakeNativeEventHost host;
    GlobalHotkeyManager held(host, registrar, [](const std::string&) {});
    if (row.power_key_held) {
      ASSERT_EQ(held.reload(true, {{"held", "Ctrl+Alt+P"}, {"held_shift", "Ctrl+Alt+Shift+P"}}), std::vector<std::string>{});
    }
    holder.sync();

    test::GuiProbeClient probe((runtime / ("probe" + std::to_string(++run_number))).string());
    ASSERT_TRUE(probe.made());
    const auto program = start({"BRILVANE_GUI_PROBE=" + probe.fifo()});
    const std::vector<std::string> before = {test::wait_for_window(program->pid(), test::MAIN_WINDOW_TITLE),
                                             test::tray_icon_window(program->pid())};
    for (const std::string& command : row.opened_by)
      ASSERT_TRUE(probe.ask(command).starts_with(command + " gap_ms")) << command;
    if (row.power_key_held) {
      ASSERT_FALSE(test::wait_for_window(program->pid(), "^Global Hotkeys$").empty()) << "no hot-key warning";
    }
    // Every box and dialog on the screen, mapped.
    const size_t boxes = std::max<size_t>(1, row.opened_by.size());
    ASSERT_TRUE(test::eventually(
        [&] {
          size_t shown = 0;
          for (const std::string& window : test::visible_windows(program->pid()))
            shown += std::find(before.begin(), before.end(), window) == before.end();
          return shown >= boxes;
        },
        30s))
        << "the box is not on the screen";

    program->send_signal(row.signal);
    const test::ProgramRun run = program->wait(30s);
    ASSERT_FALSE(run.timed_out) << "the program did not end";
    EXPECT_EQ(run.exit_code, 128 + row.signal) << run.err;
    EXPECT_TRUE(_read_json(config / "session_state.json").value("clean_exit", false)) << "the quit ran";
    const Json settings = _read_json(config / "default_settings.json");
    EXPECT_EQ(settings.value("language", ""), "en-US");
    EXPECT_EQ(settings["openrgb"].value("port", 0), server.port());
    EXPECT_TRUE(settings["ui"].value("close_to_minimize", false));
  }
}

TEST_F(WholeProgram, HotKeysDriveTheFourModesTheChoiceSurvivesARestartAndTheTrayQuitBlacksOut) {
  auto program = start();
  ASSERT_TRUE(program->started());
  wait_for_power_on();
  switch_power_off_and_on();
  // Music from the PC's sound is rendered by the program and streamed like the screen.
  choose_mode("ctrl+alt+3", AMBIENT_MODE_PALETTE);
  choose_mode("ctrl+alt+2", AMBIENT_MODE_SCREEN);
  choose_mode("ctrl+alt+1", AMBIENT_MODE_SCREEN);
  choose_mode("ctrl+alt+4", AMBIENT_MODE_SCENE);

  ASSERT_EQ(quit_from_tray(program->pid()), "");
  const test::ProgramRun run = program->wait(30s);
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(controller().last_frame_black() || controller().get("power") == "off") << controller().get("last_frame");
  const DevicePictures pictures = pictures_seen(server);
  ASSERT_EQ(pictures.size(), 1u);
  ASSERT_FALSE(pictures[0].empty());
  EXPECT_TRUE(all_black(pictures[0].back())) << "blackout at the quit";

  // The next start remembers scene mode.
  program = start();
  wait_for_power_on();
  EXPECT_TRUE(test::eventually([&] { return controller().mode() == AMBIENT_MODE_SCENE; }, 30s)) << controller().get("mode");
  program->send_signal(SIGTERM);
  EXPECT_EQ(program->wait(30s).exit_code, 143);
}

// Ctrl+C in the terminal that started the window ends it as the tray's quit does: the devices go
// dark, the run is recorded as ended normally, the exit code is the interrupt's, and the next start
// opens the window, not the box that offers recovery after a crash.
TEST_F(WholeProgram, CtrlCEndsTheWindowAsAQuitAndTheNextStartOpensTheWindow) {
  auto program = start();
  ASSERT_TRUE(program->started());
  wait_for_power_on();
  program->send_signal(SIGINT);
  const test::ProgramRun run = program->wait(30s);
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.signal, 0) << "handled, not killed";
  EXPECT_EQ(run.exit_code, 130) << run.err;
  EXPECT_EQ(controller().get("power"), "off") << "the strip was left on";
  const DevicePictures pictures = pictures_seen(server);
  ASSERT_EQ(pictures.size(), 1u);
  ASSERT_FALSE(pictures[0].empty());
  EXPECT_TRUE(all_black(pictures[0].back())) << "blackout at the quit";
  EXPECT_TRUE(_read_json(config / "session_state.json").value("clean_exit", false));

  program = start();  // the main window, with no recovery box before it
  ASSERT_TRUE(program->started());
  program->send_signal(SIGTERM);
  EXPECT_EQ(program->wait(30s).exit_code, 143);
}

// The user's own OpenRGB server listens on 127.0.0.1, the settings name that same program as the
// server program, with server starts allowed, and a host where no server answers: another
// machine, which refuses, a name that does not exist, or ::1 (this machine, where the user's
// server does not listen). Neither the start (its search and a scan) nor Repair Env starts a
// server or ends the user's, and the repair says why, for ::1 where the user's server listens;
// Check Env then tells what it found. The program runs in the test's own network, whose far end is
// the other machine, so nothing is sent off this machine (nor to a name server).
TEST_F(WholeProgram, AHostElsewhereGetsNoServerStartedAndTheUsersKeepsRunning) {
  const testing::TestNetwork network;
  BRILVANE_NEEDS_SERVICE(!network.unavailable().empty(), network.unavailable());
  const std::string other_machine = testing::TestNetwork::OTHER_MACHINE;
  // What the system's resolver says of a name that cannot exist: no such name, or, where no name
  // server answers (as in the test's network), that.
  addrinfo* found = nullptr;
  const int resolved = ::getaddrinfo("no-such-host.invalid", nullptr, nullptr, &found);
  if (found != nullptr) ::freeaddrinfo(found);
  ASSERT_TRUE(resolved == EAI_NONAME || resolved == EAI_AGAIN) << ::gai_strerror(resolved);
  const struct {
    std::string host;
    std::string why;  // "{port}" stands for the port
  } rows[] = {
      {other_machine, "OpenRGB server not started: " + other_machine +
                          " is another machine; a server is started only for a host of this machine"},
      {"no-such-host.invalid", resolved == EAI_NONAME
                                   ? "OpenRGB server not started: the host name no-such-host.invalid does not exist"
                                   : "OpenRGB server not started: the name server did not answer for no-such-host.invalid"},
      {"::1", "OpenRGB server not started: an OpenRGB server answers on this machine at 127.0.0.1:{port}, not at ::1; "
              "set openrgb.host to 127.0.0.1"},
  };
  const testing::OpenRGBServerProgram program(BRILVANE_OPENRGB_TEST_SERVER);
  int run_number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.host);
    testing::ClosedLoopbackPort held;
    const int port = held.port();
    held.release();
    std::string why = row.why;
    if (const size_t at = why.find("{port}"); at != std::string::npos) why.replace(at, 6, std::to_string(port));
    testing::UsersOpenRGBServer users(BRILVANE_OPENRGB_TEST_SERVER, port);
    ASSERT_TRUE(users.listening()) << "the user's server did not come up";
    const Json settings = {{"language", "en-US"},
                           {"openrgb",
                            {{"host", row.host},
                             {"port", port},
                             {"auto_start", true},
                             {"executable_path", program.path().string()}}},
                           {"ui", {{"close_to_minimize", true}, {"debug_console", false}}}};
    test::write_bytes(config / "default_settings.json", settings.dump());
    std::filesystem::remove_all(config / "runtime_logs");

    test::GuiProbeClient probe((runtime / ("probe_host" + std::to_string(++run_number))).string());
    ASSERT_TRUE(probe.made());
    const auto started = start({"BRILVANE_GUI_PROBE=" + probe.fifo()});
    // A server the program started would outlive it.
    const struct EndedWithTheProgram {
      pid_t program_pid;
      const std::filesystem::path& server;
      ~EndedWithTheProgram() {
        for (const pid_t pid : testing::children_running(program_pid, server)) testing::end_and_reap(pid);
      }
    } started_servers{started->pid(), program.program()};
    // The scan waits for the start's own search, then looks again, with a server start allowed.
    ASSERT_TRUE(probe.ask("scan").starts_with("scan gap_ms")) << "the scan did not end";
    ASSERT_TRUE(probe.ask("env_repair").starts_with("env_repair gap_ms")) << "the repair did not end";
    EXPECT_TRUE(test::eventually(
        [&] { return test::runtime_logs_text(config).find("[repair] error: " + why) != std::string::npos; }, 30s))
        << test::runtime_logs_text(config);
    EXPECT_TRUE(users.running()) << "the user's server was ended";
    EXPECT_TRUE(testing::children_running(started->pid(), program.program()).empty()) << "a server was started";
    // The scan that found no OpenRGB device told what it saw in the OpenRGB help box; answered, it
    // makes way for Check Env's notice.
    ASSERT_FALSE(test::wait_for_window(started->pid(), "^OpenRGB Not Connected$").empty()) << "no OpenRGB help";
    ASSERT_TRUE(probe.ask("close_dialog").starts_with("close_dialog gap_ms"));
    ASSERT_TRUE(probe.ask("env_check").starts_with("env_check gap_ms")) << "the check did not end";
    EXPECT_FALSE(test::wait_for_window(started->pid(), "^Environment Check$").empty()) << "no environment notice";

    started->send_signal(SIGTERM);
    const test::ProgramRun run = started->wait(30s);
    ASSERT_FALSE(run.timed_out) << "the program did not end";
    EXPECT_EQ(run.exit_code, 143) << run.err;
    EXPECT_TRUE(users.running()) << "the user's server was ended";
  }
}

// The settings as they stand in the file now; none while it is not whole JSON.
std::optional<Json> settings_on_disk(const std::filesystem::path& file) {
  const std::string text = test::read_bytes(file);
  if (!nlohmann::json::accept(text)) return std::nullopt;
  return Json::parse(text);
}

// The copies of the settings file kept aside.
std::vector<std::string> kept_aside(const std::filesystem::path& config) {
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(config))
    if (entry.path().filename().string().starts_with("default_settings.json.corrupt-"))
      kept.push_back(test::read_bytes(entry.path()));
  return kept;
}

// The user corrects the OpenRGB host in the settings file while the window runs, as the OpenRGB
// help tells them to: from a name that does not exist to 127.0.0.1, where the server listens, as
// an editor saves it (a new file renamed over the old). The running window connects and drives the
// server's device without a restart. Then an edit rewritten in place, a mode chosen in the window,
// a half-written file the editor left, another mode and the quit: every hand edit is still in the
// file, beside the window's own changes, and the half-written bytes are kept aside whole. In
// English and on a German desktop.
TEST_F(WholeProgram, AHandEditWhileTheWindowRunsIsKeptAndACorrectedHostIsTakenInWithoutARestart) {
  const std::filesystem::path locales = testing::german_locale_folder();
  BRILVANE_NEEDS_SERVICE(locales.empty(), "no German locale can be made here");
  const struct {
    const char* language;
    std::vector<std::string> environment;
  } runs[] = {
      {"en-US", {}},
      {"de-DE", {"LOCPATH=" + locales.string(), "LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"}},
  };
  const std::filesystem::path file = config / "default_settings.json";
  for (const auto& run : runs) {
    SCOPED_TRACE(run.language);
    std::filesystem::remove_all(config);
    std::filesystem::remove(controller_state);
    test::write_bytes(file, R"({"language": ")" + std::string(run.language) +
                                R"(", "openrgb": {"host": "no-such-host.invalid", "auto_start": false, "port": )" +
                                std::to_string(server.port()) +
                                R"(}, "ui": {"close_to_minimize": true, "debug_console": false}})");
    const size_t updates_before = colour_updates(server);
    const auto program = start(run.environment);
    ASSERT_TRUE(program->started());
    ASSERT_TRUE(test::eventually([&] { return controller().get("power") == "on"; }, 30s)) << controller().get("power");
    EXPECT_EQ(colour_updates(server), updates_before) << "nothing reaches a host that does not exist";

    // An editor's save of the corrected host.
    std::optional<Json> edited = settings_on_disk(file);
    ASSERT_TRUE(edited) << test::read_bytes(file);
    (*edited)["openrgb"]["host"] = "127.0.0.1";
    (*edited)["hand_note"] = "renamed over";
    test::write_bytes(config / ".default_settings.json.swp", edited->dump(2));
    std::filesystem::rename(config / ".default_settings.json.swp", file);
    EXPECT_TRUE(test::eventually([&] { return colour_updates(server) > updates_before + 10; }, 60s))
        << "the corrected host was not taken in:\n" << test::runtime_logs_text(config);

    // A rewrite in place, then a mode chosen in the window.
    edited = settings_on_disk(file);
    ASSERT_TRUE(edited) << test::read_bytes(file);
    (*edited)["hand_note_2"] = "in place";
    (*edited)["capture"]["fps"] = 24;
    test::write_bytes(file, edited->dump());
    choose_mode("ctrl+alt+3", AMBIENT_MODE_PALETTE);
    EXPECT_TRUE(test::eventually(
        [&] {
          const std::optional<Json> now = settings_on_disk(file);
          return now && object_member(*now, "ui").value("main_mode", "") == "palette";
        },
        30s))
        << test::read_bytes(file);

    // The editor leaves half a file, and the window saves again.
    const std::string half = R"({"language": ")" + std::string(run.language) + R"(", "openrgb": {"ho)";
    test::write_bytes(file, half);
    choose_mode("ctrl+alt+4", AMBIENT_MODE_SCENE);
    EXPECT_TRUE(test::eventually(
        [&] {
          const std::optional<Json> now = settings_on_disk(file);
          return now && object_member(*now, "ui").value("main_mode", "") == "scene";
        },
        30s))
        << test::read_bytes(file);

    program->send_signal(SIGTERM);
    const test::ProgramRun ended = program->wait(30s);
    ASSERT_FALSE(ended.timed_out) << "the program did not end";
    EXPECT_EQ(ended.exit_code, 143) << ended.err;
    const std::optional<Json> saved = settings_on_disk(file);
    ASSERT_TRUE(saved) << test::read_bytes(file);
    EXPECT_EQ(object_member(*saved, "openrgb").value("host", ""), "127.0.0.1") << saved->dump();
    EXPECT_EQ(object_member(*saved, "openrgb").value("port", 0), server.port());
    EXPECT_EQ(saved->value("hand_note", ""), "renamed over");
    EXPECT_EQ(saved->value("hand_note_2", ""), "in place");
    EXPECT_EQ(object_member(*saved, "capture").value("fps", 0), 24);
    EXPECT_EQ(object_member(*saved, "ui").value("main_mode", ""), "scene");
    EXPECT_EQ(saved->value("language", ""), run.language);
    EXPECT_EQ(kept_aside(config), std::vector<std::string>{half}) << "the half-written bytes, kept whole";
  }
}

// The window's whole frame (its decorations as the window manager announces them) lies in the
// work area above the task bar.
bool frame_in_work_area(const testing::X11Client& x, xcb_window_t window) {
  const std::vector<int> client = x.root_geometry(window);
  const std::vector<uint32_t> extents = x.cardinals(window, "_NET_FRAME_EXTENTS");
  const std::vector<uint32_t> area = x.cardinals(x.root(), "_NET_WORKAREA");
  if (client.size() != 4 || extents.size() != 4 || area.size() < 4) return false;
  const long left = client[0] - static_cast<long>(extents[0]), top = client[1] - static_cast<long>(extents[2]);
  const long right = client[0] + client[2] + static_cast<long>(extents[1]);
  const long bottom = client[1] + client[3] + static_cast<long>(extents[3]);
  return left >= area[0] && top >= area[1] && right <= static_cast<long>(area[0] + area[2]) &&
         bottom <= static_cast<long>(area[1] + area[3]);
}

bool xdotool_ran(const std::vector<std::string>& arguments) {
  return test::RunningProgram(arguments, {}, test::XDOTOOL).wait(10s).exit_code == 0;
}

// The same on the small screen, where the window fills the work area above the task bar.
class WholeProgramSmallScreen : public WholeProgram {
 protected:
  WholeProgramSmallScreen() {
    screen_width = 1366;
    screen_height = 768;
  }
};

// "Start minimized": three starts in a row each leave the window iconic once the start is over (the
// geometry passes that follow the first show included), with the debug console on as it is at
// first and kept off the screen with it. Restored from the task bar (which asks the window manager
// to activate it), the window is fitted to the work area and the console comes beside it; then,
// minimised again and again, each restore from the tray or the task bar brings both back.
TEST_F(WholeProgramSmallScreen, StartMinimizedStartsIconicAndTheTaskBarAndTheTrayBringItBack) {
  test::write_bytes(config / "default_settings.json",
                    R"({"language": "en-US", "openrgb": {"host": "127.0.0.1", "auto_start": false, "port": )" +
                        std::to_string(server.port()) +
                        R"(}, "ui": {"start_minimized": true, "close_to_minimize": true, "debug_console": true}})");
  const testing::X11Client x(desktop->display());
  ASSERT_TRUE(x.connected());
  const auto state_is = [&x](xcb_window_t window, uint32_t state) {
    return test::eventually([&] { return x.wm_state(window) == state; }, 30s);
  };
  constexpr int STARTS = 3;
  for (int start = 1; start <= STARTS; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    test::GuiProbeClient probe((runtime / ("probe" + std::to_string(start))).string());
    ASSERT_TRUE(probe.made());
    const auto program = launch({"BRILVANE_GUI_PROBE=" + probe.fifo()});
    const xcb_window_t window = test::managed_window(program->pid(), x, test::MAIN_WINDOW_TITLE);
    ASSERT_NE(window, static_cast<xcb_window_t>(XCB_NONE)) << "the window manager never took the main window";
    ASSERT_TRUE(probe.ask("settled").starts_with("settled gap_ms")) << "the window's start did not settle";
    ASSERT_TRUE(x.window_manager_caught_up(10000));
    EXPECT_EQ(x.wm_state(window), test::ICONIC_STATE) << "the window started shown";
    EXPECT_EQ(test::visible_windows(program->pid()).size(), 1u) << "only the tray icon shows, no console";

    if (start == STARTS) {
      ASSERT_TRUE(xdotool_ran({"windowactivate", std::to_string(window)}));
      EXPECT_TRUE(state_is(window, test::NORMAL_STATE)) << "the task bar did not bring the window back";
      EXPECT_TRUE(test::eventually([&] { return frame_in_work_area(x, window); }, 30s))
          << "the restored window is not fitted to the work area";
      const xcb_window_t console = test::managed_window(program->pid(), x, "^Debug Console$");
      ASSERT_NE(console, static_cast<xcb_window_t>(XCB_NONE)) << "the console did not come with the window";
      EXPECT_TRUE(state_is(console, test::NORMAL_STATE));
      const std::string icon = test::tray_icon_window(program->pid());
      ASSERT_FALSE(icon.empty()) << "no tray icon";
      for (int restore = 1; restore <= 4; ++restore) {
        const bool from_tray = restore % 2 == 1;
        SCOPED_TRACE("restore " + std::to_string(restore) + (from_tray ? " from the tray" : " from the task bar"));
        // The restore before is over, its geometry pass and the console's showing beside the
        // window included, before the window is minimised again, as a user sees it done.
        ASSERT_TRUE(probe.ask("settled").starts_with("settled gap_ms")) << "the window's restore did not settle";
        ASSERT_TRUE(x.window_manager_caught_up(10000));
        ASSERT_TRUE(xdotool_ran({"windowminimize", std::to_string(window)}));
        ASSERT_TRUE(state_is(window, test::ICONIC_STATE));
        EXPECT_TRUE(test::eventually([&] { return x.wm_state(console) != test::NORMAL_STATE; }, 30s))
            << "the console stayed on the screen";
        ASSERT_TRUE(from_tray ? xdotool_ran({"mousemove", "--window", icon, "4", "4", "click", "1"})
                              : xdotool_ran({"windowactivate", std::to_string(window)}));
        EXPECT_TRUE(state_is(window, test::NORMAL_STATE)) << "the window did not come back";
        EXPECT_TRUE(state_is(console, test::NORMAL_STATE)) << "the console did not come back with the window";
      }
    }
    program->send_signal(SIGTERM);
    const test::ProgramRun run = program->wait(30s);
    ASSERT_FALSE(run.timed_out) << "the program did not end";
    EXPECT_EQ(run.exit_code, 143) << run.err;
  }
}

}  // namespace
}  // namespace brilvane
