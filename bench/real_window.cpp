// The real program's window as a user runs it: brilvane_simulated_controller (the program with a
// simulated strip controller on its HID bus) on an X server of its own at 1366x768, the small size
// tier, with the icewm window manager and its tray, driving three OpenRGB devices (104, 11 and 30
// LEDs) on a loopback SDK server in this process at 30 Hz.
//   GuiGaps: the GUI event loop's largest gap while the output is switched off and on, each mode
//     is chosen, the settings and the audio settings are opened, and a device scan runs (the
//     window's own test hook runs each action on its GUI thread and times a 4 ms heartbeat; see
//     tests/tools/gui_probe.h). Each action runs BRILVANE_BENCH_REPEATS times (default 3); the
//     counter is the largest gap of them, in ms.
//   Cpu: the processor use of the program, read from /proc, in % of one core, in scene mode with
//     the window shown, with the controller install dialog open over it, and with the window closed
//     to the tray: the whole process and its GUI thread, each over BRILVANE_BENCH_IDLE_SECONDS
//     (default 10 s), and the wake-ups of all its threads a second; each thread's share is
//     printed beside. Beforehand it measures what one wake-up of a sleeping thread costs on this
//     machine (machine_wakeup_cost_us), since the program's periodic threads pay it every time.
//   ModeSwitchMemory: the program's memory over BRILVANE_BENCH_MODE_SWITCHES (default 1000) mode
//     switches that the output carries out, after 200 to warm up: screen, music, palette and scene
//     in turn, each chosen through the test hook (which answers 0.3 s after the click) and kept
//     0.1 s more, so the output loop starts capture for screen mode and opens the audio stream of
//     music mode on a PulseAudio server of the benchmark's own, and closes each again. The counter
//     is the growth of the process's anonymous memory (resident or swapped out, from /proc) per
//     1,000 switches, beside the process's threads before and after, the growth from the last
//     change of their number on and the growth of what its allocator holds in use (the test hook's
//     heap figure); the benchmark also counts the music switches whose stream was
//     open on the server and the palette switches after which none was.
//   PowerCycleMemory: the same growth over BRILVANE_BENCH_POWER_CYCLES (default 500) switches of
//     the output off and on with the power button, after 50 to warm up; each switch is settled
//     (the test hook answers once the output's start or stop has ended), and the benchmark counts
//     the cycles after which the OpenRGB devices received frames again.
//   SettingsOpenMemory, AudioSettingsOpenMemory, InstallDialogOpenMemory, LanguageCheckMemory: the
//     same growth over BRILVANE_BENCH_SETTINGS_OPENS, BRILVANE_BENCH_AUDIO_SETTINGS_OPENS,
//     BRILVANE_BENCH_INSTALL_DIALOG_OPENS and BRILVANE_BENCH_LANGUAGE_CHECK_OPENS (default 400
//     each) openings of the settings dialog, the audio settings dialog and the controller install
//     dialog, and Language Checks (all eleven languages applied to the window in turn, then the
//     verdict box), each shown 0.3 s and closed again (the install dialog's close waits until the
//     controller has left install mode), after 50 to warm up. The install dialog is measured over
//     the window in each of its modes (screen, music, palette, scene), one run each.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "main/gui_probe_client.h"
#include "main/program_run.h"
#include "main/window_keys.h"
#include "proc_threads.h"
#include "process_cpu.h"
#include "sound_server.h"
#include "support/eventually.h"
#include "support/openrgb_sdk_server.h"
#include "support/temp_folder.h"
#include "support/window_manager_desktop.h"
#include "support/x11_client.h"
#include "transport/openrgb_wire.h"

namespace brilvane {
namespace {

using namespace std::chrono_literals;

// Processor seconds used so far by process `pid`, or by its thread `tid`, from /proc.
double proc_cpu_seconds(pid_t pid, pid_t tid = 0) {
  const std::string path = tid ? "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat"
                               : "/proc/" + std::to_string(pid) + "/stat";
  std::ifstream file(path);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t after_name = text.rfind(')');
  if (after_name == std::string::npos) return 0.0;
  std::istringstream fields(text.substr(after_name + 2));
  std::string field;
  // Fields 3 … 13 come before utime (14) and stime (15).
  for (int n = 3; n <= 13; ++n) fields >> field;
  unsigned long long user = 0, system = 0;
  fields >> user >> system;
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// What /proc/<pid>/status says of a process's memory: its anonymous memory (heap and stacks),
// resident or swapped out, in KB (-1 when it cannot be read; on a machine short of memory the
// resident part alone would follow the swapping, not the program), and its number of threads.
struct MemoryFigures {
  double anonymous_kb = -1.0;
  double threads = 0.0;
};

MemoryFigures memory_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  double resident = -1.0, swapped = -1.0, threads = 0.0;
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    std::string key;
    double value = 0.0;
    fields >> key >> value;
    if (key == "RssAnon:") resident = value;
    if (key == "VmSwap:") swapped = value;
    if (key == "Threads:") threads = value;
  }
  return {resident < 0.0 || swapped < 0.0 ? -1.0 : resident + swapped, threads};
}

struct CpuShare {
  double process = 0.0;
  double gui_thread = 0.0;
  double wakeups_per_s = 0.0;               // of all its threads
  std::map<std::string, ThreadUse> threads;  // per thread name: processor share, wake-ups per second
};

// The program's processor use over `seconds`; its GUI thread is its main thread.
CpuShare cpu_share_of(pid_t pid, double seconds) {
  const double process0 = proc_cpu_seconds(pid), thread0 = proc_cpu_seconds(pid, pid);
  const auto threads0 = threads_of(pid);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  CpuShare share{100.0 * (proc_cpu_seconds(pid) - process0) / seconds,
                 100.0 * (proc_cpu_seconds(pid, pid) - thread0) / seconds};
  share.threads = thread_rates(threads0, threads_of(pid), seconds);
  for (const auto& [name, use] : share.threads) share.wakeups_per_s += use.wakeups;
  return share;
}

// Records one case's figures, and prints which threads they come from.
void report(benchmark::State& state, const std::string& name, const CpuShare& share) {
  state.counters[name + "_process_cpu_percent"] = share.process;
  state.counters[name + "_gui_thread_cpu_percent"] = share.gui_thread;
  state.counters[name + "_wakeups_per_s"] = share.wakeups_per_s;
  std::printf("%s: %.2f %% of one core, %.0f wake-ups a second\n", name.c_str(), share.process, share.wakeups_per_s);
  for (const auto& [thread, use] : share.threads)
    if (use.cpu_s > 0.00005 || use.wakeups >= 1.0)
      std::printf("  %-16s %5.2f %%  %6.1f wake-ups/s\n", thread.c_str(), 100.0 * use.cpu_s, use.wakeups);
}

// The processor time one wake-up of a sleeping thread costs on this machine, in microseconds: a
// thread sleeps 10 ms 200 times. Where this is large (a virtual machine's idle exits), a
// program's periodic threads cost that much each time they wake, whatever they do then.
double wakeup_cost_us() {
  double cost = 0.0;
  std::thread([&] {
    constexpr int WAKEUPS = 200;
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (int i = 0; i < WAKEUPS; ++i) std::this_thread::sleep_for(10ms);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    const double spent_ns = 1e9 * static_cast<double>(end.tv_sec - start.tv_sec) +
                            static_cast<double>(end.tv_nsec - start.tv_nsec);
    cost = 1e-3 * spent_ns / WAKEUPS;
  }).join();
  return cost;
}

// The program on a desktop of its own, with the loopback OpenRGB server and the test hook's FIFO,
// and, when asked for, a sound server of its own.
class RealWindow {
 public:
  explicit RealWindow(bool with_sound_server = false)
      : server_({.controllers = {
                     testing::make_test_controller("Keyboard", 5, {testing::make_test_zone("Keys", 104)}),
                     testing::make_test_controller("Mouse", 6, {testing::make_test_zone("Body", 11)}),
                     testing::make_test_controller("Strip", 4, {testing::make_test_zone("Strip", 30)}),
                 }}) {
    if (const std::string missing = testing::WindowManagerDesktop::missing_program(); !missing.empty()) {
      problem_ = missing;
      return;
    }
    // The window manager's own workspace keys would take the program's mode hot-keys, and the
    // program would warn about them in a box of its own.
    desktop_ = std::make_unique<testing::WindowManagerDesktop>(
        1366, 768,
        "KeySysWorkspace1=\"\"\nKeySysWorkspace2=\"\"\nKeySysWorkspace3=\"\"\nKeySysWorkspace4=\"\"\n"
        "KeySysWorkspaceLast=\"\"\n");
    if (!desktop_->unavailable().empty()) {
      problem_ = desktop_->unavailable();
      return;
    }
    // xdotool and the X client below find the desktop by this.
    ::setenv("DISPLAY", desktop_->display().c_str(), 1);
    std::filesystem::permissions(runtime_.path(), std::filesystem::perms::owner_all);
    test::write_bytes(home_ / "Brilvane" / "config" / "default_settings.json",
                      R"({"language": "en-US", "openrgb": {"host": "127.0.0.1", "auto_start": false, "port": )" +
                          std::to_string(server_.port()) +
                          R"(}, "ui": {"close_to_minimize": true, "debug_console": false, "auto_power_on": true,)"
                          R"( "output_rate_hz": 30}})");
    if (!probe_.made()) {
      problem_ = "cannot make the probe's FIFO";
      return;
    }
    std::vector<std::string> env{"DISPLAY=" + desktop_->display(), "QT_QPA_PLATFORM=xcb",
                                 "HOME=" + home_.path().string(), "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
                                 "LOCALAPPDATA=" + home_.path().string(), "XDG_RUNTIME_DIR=" + runtime_.path().string(),
                                 "BRILVANE_GUI_PROBE=" + probe_.fifo(), "QUORVALE_ENV_CHECK_DELAY_MS=600000"};
    if (with_sound_server) {
      sound_ = std::make_unique<test::SoundServer>(runtime_.path(), home_.path());
      if (!sound_->problem().empty()) {
        problem_ = sound_->problem();
        return;
      }
      env.push_back("PULSE_SERVER=" + sound_->address());
    }
    program_ = std::make_unique<test::RunningProgram>(std::vector<std::string>{}, env,
                                                      BRILVANE_SIMULATED_CONTROLLER_PROGRAM);
    if (test::wait_for_window(program_->pid(), test::MAIN_WINDOW_TITLE, 60s).empty()) {
      problem_ = "the main window did not appear";
      return;
    }
    // The automatic power-on: every device receives frames.
    if (!test::eventually([this] { return frames() > 30; }, 60s)) problem_ = "the OpenRGB devices receive no frames";
  }

  ~RealWindow() {
    if (!program_) return;
    program_->send_signal(SIGTERM);
    program_->wait(30s);
  }

  const std::string& problem() const { return problem_; }
  pid_t pid() const { return program_->pid(); }
  size_t frames() const { return server_.count_of(OPENRGB_UPDATELEDS) + server_.count_of(OPENRGB_UPDATEZONELEDS); }

  double gap_of(const std::string& command) { return probe_.gap_of(command); }
  // The KB the program's allocator holds in use, -1 when the probe did not tell.
  double heap_in_use_kb() {
    const std::optional<uint64_t> bytes = probe_.heap_in_use();
    return bytes ? static_cast<double>(*bytes) / 1024.0 : -1.0;
  }
  // The record streams open on the sound server (see RealWindow(true)).
  int record_streams() const { return sound_ ? sound_->record_streams() : -1; }

  // Closes the main window as its title bar's button does: it goes to the tray. The window is
  // looked up again: the one found at the start may have been replaced since.
  bool close_to_tray() const {
    const std::string window = test::wait_for_window(pid(), test::MAIN_WINDOW_TITLE, 10s);
    if (window.empty()) return false;
    testing::X11Client().request_close(static_cast<xcb_window_t>(std::stoul(window)));
    return true;
  }
  bool window_visible() const {
    return !test::RunningProgram({"search", "--onlyvisible", "--pid", std::to_string(pid()), "--all", "--name",
                                  test::MAIN_WINDOW_TITLE},
                                 {}, test::XDOTOOL)
                .wait(10s)
                .out.empty();
  }

 private:
  testing::OpenRGBSdkServer server_;
  test::TempFolder home_;
  test::TempFolder runtime_;
  test::GuiProbeClient probe_{(runtime_ / "probe").string()};
  std::unique_ptr<test::SoundServer> sound_;  // ends after the program, before its folder goes
  std::unique_ptr<testing::WindowManagerDesktop> desktop_;
  std::unique_ptr<test::RunningProgram> program_;
  std::string problem_;
};

int repeats() { return static_cast<int>(seconds_from_env("BRILVANE_BENCH_REPEATS", 3.0)); }

void BM_GuiGaps(benchmark::State& state) {
  for (auto _ : state) {
    RealWindow program;
    if (!program.problem().empty()) return state.SkipWithError(program.problem().c_str());
    std::this_thread::sleep_for(2s);  // the start-up's delayed tasks are done
    const std::vector<std::pair<std::string, std::string>> actions = {
        {"power_off", "power_off"},   {"power_on", "power_on"},       {"mode_music", "mode_switch"},
        {"audio_settings", "audio_settings"}, {"mode_palette", "mode_switch"}, {"mode_scene", "mode_switch"},
        {"mode_screen", "mode_switch"}, {"settings", "settings"},   {"scan", "scan"}};
    std::map<std::string, double> largest;
    for (int round = 0; round < repeats(); ++round)
      for (const auto& [command, counter] : actions) {
        const double gap = program.gap_of(command);
        if (gap < 0) return state.SkipWithError((command + " did not settle").c_str());
        largest[counter] = std::max(largest[counter], gap);
      }
    for (const auto& [counter, gap] : largest) state.counters[counter + "_gap_ms"] = gap;
  }
}
BENCHMARK(BM_GuiGaps)->Unit(benchmark::kSecond)->Iterations(1);

void BM_SceneModeCpu(benchmark::State& state) {
  const double seconds = seconds_from_env("BRILVANE_BENCH_IDLE_SECONDS", 10.0);
  for (auto _ : state) {
    state.counters["machine_wakeup_cost_us"] = wakeup_cost_us();
    RealWindow program;
    if (!program.problem().empty()) return state.SkipWithError(program.problem().c_str());
    if (program.gap_of("mode_scene") < 0) return state.SkipWithError("scene mode not chosen");
    std::this_thread::sleep_for(2s);
    const size_t frames0 = program.frames();
    const CpuShare shown = cpu_share_of(program.pid(), seconds);
    state.counters["openrgb_frames_per_s"] = static_cast<double>(program.frames() - frames0) / seconds;
    report(state, "shown", shown);

    if (program.gap_of("install_dialog") < 0) return state.SkipWithError("the install dialog did not open");
    std::this_thread::sleep_for(1s);
    report(state, "install_dialog", cpu_share_of(program.pid(), seconds));
    if (program.gap_of("close_dialog") < 0) return state.SkipWithError("the install dialog did not close");

    std::this_thread::sleep_for(5s);  // the controller has left install mode and the output runs on
    if (!program.close_to_tray() || !test::eventually([&] { return !program.window_visible(); }, 10s))
      return state.SkipWithError("the window did not go to the tray");
    std::this_thread::sleep_for(2s);
    report(state, "tray", cpu_share_of(program.pid(), seconds));
  }
}
BENCHMARK(BM_SceneModeCpu)->Unit(benchmark::kSecond)->Iterations(1);

// Runs `step(n)` for n from 0 to warm_up + count - 1 (false from it ends the run) and records the
// growth of the program's anonymous memory over the steps after the warm-up, per `per` steps, as
// "memory_growth_kb_per_<per>_<unit>", beside its threads before and after. Qt's own pool threads
// (parallel fills of large paints) come and go, and each one more than ever ran at once brings a
// stack and a heap arena of its own, so the growth is also given from the last step after which
// the number of threads changed ("…_since_threads_settled", over "steps_since_threads_settled").
// What the program keeps can also hide in memory its allocator freed earlier and holds on to, which
// the anonymous memory does not show until it is used up: the growth of what the allocator holds
// in use is given as well ("heap_in_use_growth_kb_per_<per>_<unit>").
void record_memory_growth(benchmark::State& state, RealWindow& program, int warm_up, int count, int per,
                          const std::string& unit, const std::function<bool(int n)>& step) {
  MemoryFigures before, settled;
  double heap_before_kb = -1.0;
  int settled_after = warm_up;  // steps run when the threads last changed
  for (int n = 0; n < warm_up + count; ++n) {
    if (n == warm_up) {
      before = settled = memory_of(program.pid());
      heap_before_kb = program.heap_in_use_kb();
    }
    if (!step(n)) return;
    if (n < warm_up) continue;
    if (const MemoryFigures now = memory_of(program.pid()); now.threads != settled.threads) {
      settled = now;
      settled_after = n + 1;
    }
  }
  const MemoryFigures after = memory_of(program.pid());
  const double heap_after_kb = program.heap_in_use_kb();
  if (before.anonymous_kb < 0.0 || after.anonymous_kb < 0.0 || settled.anonymous_kb < 0.0 || heap_before_kb < 0.0 ||
      heap_after_kb < 0.0)
    return state.SkipWithError("the program's memory could not be read");
  const std::string growth = "memory_growth_kb_per_" + std::to_string(per) + "_" + unit;
  const int settled_steps = warm_up + count - settled_after;
  state.counters["memory_before_kb"] = before.anonymous_kb;
  state.counters["memory_after_kb"] = after.anonymous_kb;
  state.counters[growth] = (after.anonymous_kb - before.anonymous_kb) * per / std::max(1, count);
  state.counters[growth + "_since_threads_settled"] =
      (after.anonymous_kb - settled.anonymous_kb) * per / std::max(1, settled_steps);
  state.counters["steps_since_threads_settled"] = settled_steps;
  state.counters["heap_in_use_growth_kb_per_" + std::to_string(per) + "_" + unit] =
      (heap_after_kb - heap_before_kb) * per / std::max(1, count);
  state.counters["threads_before"] = before.threads;
  state.counters["threads_after"] = after.threads;
}

void BM_ModeSwitchMemory(benchmark::State& state) {
  constexpr int WARM_UP_SWITCHES = 200;
  const int switches = static_cast<int>(seconds_from_env("BRILVANE_BENCH_MODE_SWITCHES", 1000.0));
  const std::array<std::string, 4> modes = {"mode_screen", "mode_music", "mode_palette", "mode_scene"};
  for (auto _ : state) {
    RealWindow program(true);
    if (!program.problem().empty()) return state.SkipWithError(program.problem().c_str());
    int music = 0, music_with_stream = 0, palette = 0, palette_without_stream = 0;
    record_memory_growth(state, program, WARM_UP_SWITCHES, switches, 1000, "switches", [&](int n) {
      const std::string& mode = modes[static_cast<size_t>(n) % modes.size()];
      if (program.gap_of(mode) < 0) {
        state.SkipWithError((mode + " did not settle").c_str());
        return false;
      }
      std::this_thread::sleep_for(100ms);  // the output carries the switch out meanwhile
      if (n < WARM_UP_SWITCHES) return true;
      if (mode == "mode_music") {
        ++music;
        music_with_stream += program.record_streams() > 0;
      } else if (mode == "mode_palette") {
        ++palette;
        palette_without_stream += program.record_streams() == 0;
      }
      return true;
    });
    state.counters["music_switches_with_stream_open_percent"] = 100.0 * music_with_stream / std::max(1, music);
    state.counters["palette_switches_with_no_stream_percent"] = 100.0 * palette_without_stream / std::max(1, palette);
  }
}
BENCHMARK(BM_ModeSwitchMemory)->Unit(benchmark::kSecond)->Iterations(1);

void BM_PowerCycleMemory(benchmark::State& state) {
  constexpr int WARM_UP_CYCLES = 50;
  const int cycles = static_cast<int>(seconds_from_env("BRILVANE_BENCH_POWER_CYCLES", 500.0));
  for (auto _ : state) {
    RealWindow program;
    if (!program.problem().empty()) return state.SkipWithError(program.problem().c_str());
    int lit_again = 0;
    record_memory_growth(state, program, WARM_UP_CYCLES, cycles, 1, "cycle", [&](int n) {
      if (program.gap_of("power_off") < 0 || program.gap_of("power_on") < 0) {
        state.SkipWithError("the power switch did not settle");
        return false;
      }
      const size_t frames = program.frames();
      if (n >= WARM_UP_CYCLES) lit_again += test::eventually([&] { return program.frames() > frames; }, 10s);
      return true;
    });
    state.counters["cycles_with_frames_after_percent"] = 100.0 * lit_again / std::max(1, cycles);
  }
}
BENCHMARK(BM_PowerCycleMemory)->Unit(benchmark::kSecond)->Iterations(1);

// The growth over the openings of a dialog: each runs the probe's `commands` in turn (the last one
// closes the dialog again); BRILVANE_BENCH_<what>_OPENS of them after 50 to warm up. With `mode`
// (a probe command, "mode_palette" say) that mode is chosen first; music mode gets a sound server
// whose stream it opens.
void record_opening_memory(benchmark::State& state, const std::string& what,
                           const std::vector<std::string>& commands, const std::string& mode = {}) {
  constexpr int WARM_UP_OPENS = 50;
  const int opens = static_cast<int>(seconds_from_env(("BRILVANE_BENCH_" + what + "_OPENS").c_str(), 400.0));
  for (auto _ : state) {
    RealWindow program(/*with_sound_server=*/mode == "mode_music");
    if (!program.problem().empty()) return state.SkipWithError(program.problem().c_str());
    if (!mode.empty() && program.gap_of(mode) < 0) return state.SkipWithError((mode + " did not settle").c_str());
    record_memory_growth(state, program, WARM_UP_OPENS, opens, 1, "open", [&](int) {
      for (const std::string& command : commands)
        if (program.gap_of(command) < 0) {
          state.SkipWithError((command + " did not settle").c_str());
          return false;
        }
      return true;
    });
  }
}

void BM_SettingsOpenMemory(benchmark::State& state) { record_opening_memory(state, "SETTINGS", {"settings"}); }
BENCHMARK(BM_SettingsOpenMemory)->Unit(benchmark::kSecond)->Iterations(1);

void BM_AudioSettingsOpenMemory(benchmark::State& state) {
  record_opening_memory(state, "AUDIO_SETTINGS", {"audio_settings"});
}
BENCHMARK(BM_AudioSettingsOpenMemory)->Unit(benchmark::kSecond)->Iterations(1);

// The dialog over the window in each mode: what the window shows behind it differs.
void BM_InstallDialogOpenMemory(benchmark::State& state, const char* mode) {
  record_opening_memory(state, "INSTALL_DIALOG", {"install_dialog", "close_dialog"}, mode);
}
BENCHMARK_CAPTURE(BM_InstallDialogOpenMemory, screen, "mode_screen")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_InstallDialogOpenMemory, music, "mode_music")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_InstallDialogOpenMemory, palette, "mode_palette")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_InstallDialogOpenMemory, scene, "mode_scene")->Unit(benchmark::kSecond)->Iterations(1);

void BM_LanguageCheckMemory(benchmark::State& state) { record_opening_memory(state, "LANGUAGE_CHECK", {"language_check"}); }
BENCHMARK(BM_LanguageCheckMemory)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace brilvane

BENCHMARK_MAIN();
