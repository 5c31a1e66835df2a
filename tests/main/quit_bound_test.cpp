// The quit of the real program when a library waits for good on a FIFO that no program writes,
// put where the library reads the user's files: the sound library's client configuration (opened
// on the window's worker and for the music mode's audio start), Xlib's resources and fontconfig's
// configuration (opened by the GUI thread before the window), a cursor of the user's theme (opened
// by the GUI thread when the pointer comes over a widget that shows it). A termination signal
// still ends the program within 3 s, with the signal's exit code: the lights go off, the settings
// are kept, the run is recorded as ended normally and nothing of the run is left in /tmp. As the
// user whose HOME it is, and as root with that HOME (sudo -E). A second Ctrl+C during the quit does
// not cut it short, and a hang-up that nohup ignores leaves the program running.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/startup/session_files.h"
#include "main/program_run.h"
#include "main/runs_folders.h"
#include "main/runtime_logs.h"
#include "main/sound_library_on_a_fifo.h"
#include "main/window_keys.h"
#include "support/eventually.h"
#include "support/key_values.h"
#include "support/temp_folder.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::OUTPUTS_READ;
using test::threads_waiting_on_a_fifo;

// Whether the program's GUI thread (its main thread) waits for a FIFO's writer.
bool gui_thread_waits_on_a_fifo(pid_t pid) {
  const std::string thread = std::to_string(pid);
  return test::read_bytes("/proc/" + thread + "/task/" + thread + "/wchan") == "wait_for_partner";
}

// Whether `signal` is in the mask of the process' status line `field` (SigIgn, ShdPnd) or, for
// SigPnd, of any of its threads'.
bool in_signal_mask(pid_t pid, const std::string& field, int signal) {
  const fs::path process = "/proc/" + std::to_string(pid);
  std::vector<fs::path> statuses{process / "status"};
  std::error_code error;
  if (field == "SigPnd")
    for (fs::directory_iterator task(process / "task", error), end; !error && task != end; task.increment(error))
      statuses.push_back(task->path() / "status");
  for (const fs::path& status : statuses) {
    const std::string text = test::read_bytes(status);
    const size_t at = text.find(field + ":");
    if (at != std::string::npos && (std::stoull(text.substr(at + field.size() + 1), nullptr, 16) >> (signal - 1) & 1))
      return true;
  }
  return false;
}

// How long the program took to end after `signal`, and how it ended.
struct TimedEnd {
  test::ProgramRun run;
  std::chrono::steady_clock::duration took;
};

TimedEnd end_with(test::RunningProgram& program, int signal) {
  const auto sent = std::chrono::steady_clock::now();
  program.send_signal(signal);
  test::ProgramRun run = program.wait(20s);
  return {std::move(run), std::chrono::steady_clock::now() - sent};
}

// The bound in which a termination ends the program, whatever waits.
constexpr auto TERMINATION_BOUND = 3s;

class QuitBound : public test::ProgramInUsersHome {};

TEST_F(QuitBound, ATerminationEndsTheProgramWhileTheSoundLibraryWaitsOnAFifo) {
  put_fifo(fs::path(".config") / "pulse" / "client.conf");
  for (const bool as_the_user : {true, false}) {
    SCOPED_TRACE(as_the_user ? "as the user" : "as root in the user's HOME");
    if (!as_the_user && ::geteuid() != 0) continue;
    fs::remove_all(runtime / "controller_state");
    const auto program = start(as_the_user);
    ASSERT_TRUE(program->started());
    ASSERT_FALSE(test::wait_for_window(program->pid(), test::MAIN_WINDOW_TITLE, 60s).empty()) << "no main window";
    ASSERT_TRUE(test::eventually([&] { return controller("power") == "on"; }, 30s)) << "the output did not start";
    // The sound library has read its configuration: it waits on the FIFO (the window's worker, the
    // audio start), or it read a configuration of the run's own and listed the server's outputs.
    ASSERT_TRUE(test::eventually(
        [&] {
          return threads_waiting_on_a_fifo(program->pid()) > 0 ||
                 test::runtime_logs_text(config).find(OUTPUTS_READ) != std::string::npos;
        },
        60s, 50ms))
        << "the sound library was never asked";

    const auto [run, took] = end_with(*program, SIGTERM);
    ASSERT_FALSE(run.timed_out) << "the quit waited for the sound library";
    EXPECT_EQ(run.exit_code, 143) << run.err;
    EXPECT_LT(took, TERMINATION_BOUND) << run.err;
    EXPECT_EQ(controller("power"), "off") << "the lights stayed on";
    EXPECT_TRUE(_read_json(config / "session_state.json").value("clean_exit", false));
    EXPECT_EQ(_read_json(config / "default_settings.json")["ui"].value("main_mode", ""), "music");
    if (as_the_user) {
      EXPECT_NE(run.err.find("did not return in time; left to the process' end"), std::string::npos) << run.err;
    }
  }
}

// A FIFO where Xlib reads the user's resources or where fontconfig reads the user's configuration
// holds the GUI thread before the window; a termination ends the start all the same, within its
// bound and with its signal's code, and what a run as root made in /tmp for itself goes with it.
// (A run as root whose libraries read no file of the user's gets its window instead; the end holds
// the same.)
TEST_F(QuitBound, ATerminationEndsAStartHeldInALibrarysOpenOfAFifoInHome) {
  const fs::path places[] = {".Xdefaults", fs::path(".config") / "fontconfig" / "fonts.conf"};
  for (const fs::path& place : places) {
    put_fifo(place);
    for (const int signal : {SIGTERM, SIGINT}) {
      for (const bool as_the_user : {true, false}) {
        if (!as_the_user && ::geteuid() != 0) continue;
        SCOPED_TRACE(place.string() + (signal == SIGTERM ? ", SIGTERM" : ", SIGINT") +
                     (as_the_user ? ", as the user" : ", as root in the user's HOME"));
        const std::string settings = test::read_bytes(config / "default_settings.json");
        const auto program = start(as_the_user);
        ASSERT_TRUE(program->started());
        bool held = false;
        ASSERT_TRUE(test::eventually(
            [&] {
              held = gui_thread_waits_on_a_fifo(program->pid());
              return held || (!as_the_user && !test::visible_windows(program->pid()).empty());
            },
            60s, 50ms))
            << "the start never came to the library's open";
        const fs::path runs_folder = test::runs_folder_of(program->pid());
        if (!as_the_user) {
          EXPECT_FALSE(runs_folder.empty()) << "a run as root makes a folder of its own in /tmp";
        }

        const auto [run, took] = end_with(*program, signal);
        ASSERT_FALSE(run.timed_out) << "the start waited for the library";
        EXPECT_EQ(run.signal, 0) << "handled, not killed";
        EXPECT_EQ(run.exit_code, 128 + signal) << run.err;
        EXPECT_LT(took, TERMINATION_BOUND) << run.err;
        if (!runs_folder.empty()) {
          EXPECT_FALSE(fs::exists(runs_folder)) << runs_folder << " was left";
        }
        if (held) {
          EXPECT_EQ(test::read_bytes(config / "default_settings.json"), settings) << "the settings were changed";
        } else {
          // The window's quit saved them: whole, with what they held.
          EXPECT_EQ(_read_json(config / "default_settings.json")["ui"].value("audio_output_name", ""),
                    "a sink that is gone");
        }
      }
    }
    fs::remove(home / place);
  }
}

// With the window up and the lights on, the pointer comes over a widget whose cursor the user's
// theme holds as a FIFO, and the GUI thread waits in the cursor library's open: the quit cannot
// run. A termination still ends the program within its bound, the lights switched off, the run
// recorded as ended normally and the settings whole.
TEST_F(QuitBound, ATerminationWhileTheWindowWaitsInALibrarySwitchesTheLightsOff) {
  test::write_bytes(config / "default_settings.json",
                    R"({"language": "en-US", "openrgb": {"auto_start": false, "port": 9},)"
                    R"( "ui": {"main_mode": "palette", "close_to_minimize": false, "global_hotkeys": false,)"
                    R"( "debug_console": false}})");
  test::give_to(home.path(), user);
  const auto program = start(/*as_the_user=*/true);
  ASSERT_TRUE(program->started());
  const std::string window = test::wait_for_window(program->pid(), test::MAIN_WINDOW_TITLE, 60s);
  ASSERT_FALSE(window.empty()) << "no main window";
  ASSERT_TRUE(test::eventually([&] { return controller("power") == "on"; }, 30s)) << "the output did not start";
  // Every name Qt asks the cursor library for a pointing hand by.
  for (const char* name : {"pointing_hand", "pointer", "hand1", "hand2", "hand", "e29285e634086352946a0e7090d73106",
                           "9d800788f1b08800ae810202380a0822"})
    put_fifo(fs::path(".icons") / "default" / "cursors" / name);
  const std::string settings = test::read_bytes(config / "default_settings.json");

  // The pointer goes over the window row by row until it meets a widget that shows the hand.
  bool held = false;
  for (int y = 10; y < 800 && !held; y += 30) {
    for (int x = 10; x < 1280; x += 50)
      (void)test::RunningProgram({"mousemove", "--window", window, std::to_string(x), std::to_string(y)}, {},
                                 test::XDOTOOL)
          .wait(10s);
    held = test::eventually([&] { return gui_thread_waits_on_a_fifo(program->pid()); }, 200ms, 10ms);
  }
  ASSERT_TRUE(held || test::eventually([&] { return gui_thread_waits_on_a_fifo(program->pid()); }, 10s))
      << "the pointer met no hand";
  ASSERT_EQ(controller("power"), "on");

  const auto [run, took] = end_with(*program, SIGTERM);
  ASSERT_FALSE(run.timed_out) << "the end waited for the cursor library";
  EXPECT_EQ(run.exit_code, 143) << run.err;
  EXPECT_LT(took, TERMINATION_BOUND) << run.err;
  EXPECT_EQ(controller("power"), "off") << "the lights stayed on";
  EXPECT_TRUE(_read_json(config / "session_state.json").value("clean_exit", false));
  EXPECT_EQ(test::read_bytes(config / "default_settings.json"), settings) << "the settings were changed";
}

// Started under nohup, the program goes on over a hang-up (its terminal closing): the termination
// after it ends the program as its own, not the hang-up.
TEST_F(QuitBound, AHangUpThatNohupIgnoresLeavesTheProgramRunning) {
  const auto program = start(/*as_the_user=*/true, {}, "/usr/bin/nohup");
  ASSERT_TRUE(program->started());
  ASSERT_FALSE(test::wait_for_window(program->pid(), test::MAIN_WINDOW_TITLE, 60s).empty()) << "no main window";
  ASSERT_TRUE(test::eventually([&] { return controller("power") == "on"; }, 30s)) << "the output did not start";
  EXPECT_TRUE(in_signal_mask(program->pid(), "SigIgn", SIGHUP)) << "the program took the hang-up";
  program->send_signal(SIGHUP);
  // A signal the program takes is pending until a thread of it has handled it.
  ASSERT_TRUE(test::eventually(
      [&] { return !in_signal_mask(program->pid(), "ShdPnd", SIGHUP) && !in_signal_mask(program->pid(), "SigPnd", SIGHUP); },
      10s));
  const auto [run, took] = end_with(*program, SIGTERM);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal, 0) << "ended by the hang-up";
  EXPECT_EQ(run.exit_code, 143) << "the hang-up ended the program: " << run.err;
  EXPECT_EQ(controller("power"), "off");
}

// Ctrl+C pressed again and again while the quit runs changes nothing: the quit runs to its end,
// and the program ends with the interrupt's code, not killed by one of the later presses.
TEST_F(QuitBound, MoreInterruptsDuringTheQuitLeaveItsEnd) {
  const auto program = start(/*as_the_user=*/true);
  ASSERT_TRUE(program->started());
  ASSERT_FALSE(test::wait_for_window(program->pid(), test::MAIN_WINDOW_TITLE, 60s).empty()) << "no main window";
  ASSERT_TRUE(test::eventually([&] { return controller("power") == "on"; }, 30s)) << "the output did not start";
  program->send_signal(SIGINT);
  // Until the process is gone (a zombie takes no more signals), a press every millisecond.
  const std::string status = "/proc/" + std::to_string(program->pid()) + "/stat";
  const auto limit = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < limit) {
    const std::string stat = test::read_bytes(status);
    const size_t state = stat.rfind(") ");
    if (stat.empty() || (state != std::string::npos && stat.compare(state + 2, 1, "Z") == 0)) break;
    program->send_signal(SIGINT);
    std::this_thread::sleep_for(1ms);
  }
  const test::ProgramRun run = program->wait(20s);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal, 0) << "a later Ctrl+C killed the program";
  EXPECT_EQ(run.exit_code, 130) << run.err;
  EXPECT_EQ(controller("power"), "off");
  EXPECT_TRUE(_read_json(config / "session_state.json").value("clean_exit", false));
}

}  // namespace
}  // namespace brilvane
