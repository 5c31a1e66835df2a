// The real program with a simulated ambient controller plugged into its HID bus in place of hidapi,
// for end-to-end tests of the whole window. Every 50 ms, and once more after the program returns,
// it writes what the controller was last told into the file named by BRILVANE_CONTROLLER_STATE
// (replaced atomically), one "key=value" per line:
//   power=on|off|none   mode=<mode>,<music source>,<music mode>|none   colour_frames=<count>
//   last_frame=<38 colours as rrggbb, blank-separated>|none
// With BRILVANE_GUI_PROBE naming a FIFO, the window takes a benchmark's commands through it (see
// tools/gui_probe.h).
// BRILVANE_SIMULATED_IO_DELAY_MS makes each write and read of the strip take that many milliseconds
// more, as on a slow USB link.
// BRILVANE_SIMULATED_LED_BAR puts an LED bar (a desk light) on the bus beside the strip:
//   answering             it answers all along;
//   missing_after=<s>     it is unplugged <s> seconds after the start;
//   silent_after=<s>      it is unplugged <s> seconds after the start, and plugged in again 1.5 s
//                         later answering nothing, so that every search for it waits out the
//                         identify timeout (hid.identify_timeout_ms of the settings).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "app/startup/headless_controller.h"
#include "support/simulated_ambient_controller.h"
#include "support/simulated_hid_bus.h"
#include "tools/gui_probe.h"
#include "ui/startup/program_entry.h"
#include "ui/window/main_window.h"
#include "utils/atomic_file.h"

namespace brilvane {
namespace {

std::string describe(const SimulatedAmbientController& controller) {
  std::ostringstream text;
  const auto power = controller.power();
  text << "power=" << (power ? (*power ? "on" : "off") : "none") << '\n';
  if (const auto mode = controller.mode())
    text << "mode=" << int((*mode)[0]) << ',' << int((*mode)[1]) << ',' << int((*mode)[2]) << '\n';
  else
    text << "mode=none\n";
  text << "colour_frames=" << controller.colour_frames() << '\n';
  text << "last_frame=";
  if (const auto frame = controller.last_colour_frame()) {
    char hex[8];
    for (size_t i = 0; i < frame->size(); ++i) {
      std::snprintf(hex, sizeof hex, "%02x%02x%02x", (*frame)[i].r, (*frame)[i].g, (*frame)[i].b);
      text << (i ? " " : "") << hex;
    }
  } else {
    text << "none";
  }
  text << '\n';
  return text.str();
}

void write_state(const std::filesystem::path& file, const std::string& text) {
  try {
    write_file_atomically(file, text);
  } catch (const std::exception&) {
    // The next report writes it again; a test reads only a whole file.
  }
}

constexpr const char* LED_BAR_REPLY =
    R"({"device_name": "Desk light", "uuid": "desk-1", "firmware_version": "2.0",)"
    R"( "zones": [{"name": "desk", "led_count": 24}], "metadata": {"role": "desk"}})";

// What becomes of the LED bar, from BRILVANE_SIMULATED_LED_BAR.
struct LedBarPlan {
  bool present = false;
  double change_after_s = -1.0;  // below 0: never
  bool comes_back_silent = false;
};

LedBarPlan led_bar_plan(const char* text) {
  LedBarPlan plan;
  if (text == nullptr) return plan;
  const std::string value(text);
  const auto seconds_after = [&](const std::string& prefix) {
    try {
      return std::stod(value.substr(prefix.size()));
    } catch (const std::exception&) {
      std::fprintf(stderr, "[simulated] BRILVANE_SIMULATED_LED_BAR: no seconds in %s\n", text);
      return -1.0;
    }
  };
  if (value == "answering") {
    plan.present = true;
  } else if (value.starts_with("missing_after=")) {
    plan = {true, seconds_after("missing_after="), false};
  } else if (value.starts_with("silent_after=")) {
    plan = {true, seconds_after("silent_after="), true};
  } else if (!value.empty()) {
    std::fprintf(stderr, "[simulated] BRILVANE_SIMULATED_LED_BAR: unknown value %s\n", text);
  }
  return plan;
}

// Sleeps until `running` goes false or the time is up; false when it went false.
bool wait_while_running(std::mutex& mutex, std::condition_variable& wake, const bool& running, double seconds) {
  std::unique_lock lock(mutex);
  return !wake.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return !running; });
}

}  // namespace
}  // namespace brilvane

int main(int argc, char** argv) {
  using namespace brilvane;
  auto bus = std::make_shared<SimulatedHidBus>();
  auto controller = std::make_shared<SimulatedAmbientController>();
  // Only the state above is reported: a run of any length keeps no record of every report.
  controller->set_keep_history(false);
  bus->attach(controller);
  if (const char* delay = std::getenv("BRILVANE_SIMULATED_IO_DELAY_MS")) {
    try {
      controller->set_io_delay(std::chrono::microseconds(static_cast<int64_t>(std::stod(delay) * 1000.0)));
    } catch (const std::exception&) {
      std::fprintf(stderr, "[simulated] BRILVANE_SIMULATED_IO_DELAY_MS: not a number: %s\n", delay);
    }
  }
  const LedBarPlan plan = led_bar_plan(std::getenv("BRILVANE_SIMULATED_LED_BAR"));
  auto led_bar = std::make_shared<SimulatedAmbientController>("/dev/hidraw-sim1");
  led_bar->set_keep_history(false);
  led_bar->set_legacy_identify_reply(LED_BAR_REPLY);
  if (plan.present) bus->attach(led_bar);
  set_default_hid_backend(bus);

  std::mutex led_bar_mutex;
  std::condition_variable led_bar_wake;
  bool led_bar_running = true;
  std::thread led_bar_changer;
  if (plan.present && plan.change_after_s >= 0.0) {
    led_bar_changer = std::thread([&] {
      if (!wait_while_running(led_bar_mutex, led_bar_wake, led_bar_running, plan.change_after_s)) return;
      bus->detach(led_bar);
      std::fprintf(stderr, "[simulated] LED bar unplugged\n");
      if (!plan.comes_back_silent || !wait_while_running(led_bar_mutex, led_bar_wake, led_bar_running, 1.5))
        return;
      led_bar->set_silent(true);
      bus->attach(led_bar);
      std::fprintf(stderr, "[simulated] LED bar plugged in again, answering nothing\n");
    });
  }

  const char* state_file = std::getenv("BRILVANE_CONTROLLER_STATE");
  std::atomic<bool> running{true};
  std::thread reporter;
  if (state_file != nullptr) {
    reporter = std::thread([&] {
      while (running) {
        write_state(state_file, describe(*controller));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  const int exit_code = program_main(
      argc, argv,
      {.make_controller = make_headless_controller,
       .make_window = []() -> std::unique_ptr<StartupWindow> {
         auto window = std::make_unique<MainWindow>();
         if (const char* fifo = std::getenv("BRILVANE_GUI_PROBE"); fifo && !start_gui_probe(fifo, *window))
           std::fprintf(stderr, "[probe] cannot open %s\n", fifo);
         return window;
       }});
  running = false;
  if (reporter.joinable()) reporter.join();
  {
    std::lock_guard lock(led_bar_mutex);
    led_bar_running = false;
  }
  led_bar_wake.notify_all();
  if (led_bar_changer.joinable()) led_bar_changer.join();
  if (state_file != nullptr) write_state(state_file, describe(*controller));
  set_default_hid_backend(nullptr);
  return exit_code;
}
