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
// BRILVANE_SIMULATED_LINK_REPORTS_PER_S puts the strip behind a link that other traffic shares,
// with room for that many reports a second: the faster the program writes, the longer each write
// waits (the I/O delay above stretched by the link's load; see SimulatedHidDevice).
// BRILVANE_SIMULATED_PORT_HOLD_MS makes something else hold the strip's port (the controller's HID
// control lock, as a command transaction does) for that many milliseconds right after each search
// of the bus by the controller's ids: with hid.vid and hid.pid set in the settings, that is the
// background rescan of a missing device (and a device scan), not the presence check, which lists
// every device.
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
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/startup/headless_controller.h"
#include "utils/process_end_steps.h"
#include "support/app_controller_peer.h"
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

// Holds the controller's HID port for a while right after each search of the bus by ids, on a
// thread of its own: the search runs with the port held, so the hold begins once the search lets
// go of it. A controller gone meanwhile is left alone.
class PortHolder {
 public:
  explicit PortHolder(double hold_ms) : hold_(std::chrono::duration<double, std::milli>(hold_ms)) {
    thread_ = std::thread([this] { run(); });
  }
  ~PortHolder() {
    {
      std::lock_guard lock(mutex_);
      running_ = false;
    }
    wake_.notify_all();
    thread_.join();
  }
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  void watch(const std::shared_ptr<AppController>& controller) {
    std::lock_guard lock(mutex_);
    controller_ = controller;
  }
  // From the bus's listener, on the searching thread.
  void searched(uint16_t vendor_id, uint16_t product_id) {
    if (vendor_id == 0 && product_id == 0) return;
    {
      std::lock_guard lock(mutex_);
      pending_ = true;
    }
    wake_.notify_all();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return pending_ || !running_; });
      if (!running_) return;
      pending_ = false;
      const std::shared_ptr<AppController> controller = controller_.lock();
      lock.unlock();
      if (controller) {
        AppControllerTestPeer peer(*controller);
        // The search still holds the port; it goes on as soon as the search lets go.
        if (peer.control_lock().try_lock_for(std::chrono::seconds(5))) {
          std::this_thread::sleep_for(hold_);
          peer.control_lock().unlock();
        }
      }
      lock.lock();
    }
  }

  const std::chrono::duration<double, std::milli> hold_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = true;
  bool pending_ = false;
  std::weak_ptr<AppController> controller_;
  std::thread thread_;
};

// A number of milliseconds or reports from the environment variable `name`; `fallback` when unset
// or no number.
double number_from_environment(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  try {
    return std::stod(text);
  } catch (const std::exception&) {
    std::fprintf(stderr, "[simulated] %s: not a number: %s\n", name, text);
    return fallback;
  }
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
  if (const double delay_ms = number_from_environment("BRILVANE_SIMULATED_IO_DELAY_MS", 0.0); delay_ms > 0.0)
    controller->set_io_delay(std::chrono::microseconds(static_cast<int64_t>(delay_ms * 1000.0)));
  controller->set_link_capacity(number_from_environment("BRILVANE_SIMULATED_LINK_REPORTS_PER_S", 0.0));
  std::unique_ptr<PortHolder> port_holder;
  if (const double hold_ms = number_from_environment("BRILVANE_SIMULATED_PORT_HOLD_MS", 0.0); hold_ms > 0.0) {
    port_holder = std::make_unique<PortHolder>(hold_ms);
    bus->set_enumerate_listener([holder = port_holder.get()](uint16_t vendor, uint16_t product) {
      holder->searched(vendor, product);
    });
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
  std::mutex state_mutex;
  bool state_final = false;  // under state_mutex
  std::thread reporter;
  if (state_file != nullptr) {
    reporter = std::thread([&] {
      while (running) {
        {
          std::lock_guard lock(state_mutex);
          if (!state_final) write_state(state_file, describe(*controller));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  // An end that the program's quit did not reach in time still leaves the controller's last
  // state in the file, written after the program's own end steps (the lights off), and no older
  // report after it.
  std::optional<ProcessEndStep> state_at_the_end;
  if (state_file != nullptr)
    state_at_the_end.emplace([&] {
      std::lock_guard lock(state_mutex);
      write_state(state_file, describe(*controller));
      state_final = true;
    });
  const int exit_code = program_main(
      argc, argv,
      {.make_controller = make_headless_controller,
       .make_window = [&port_holder]() -> std::unique_ptr<StartupWindow> {
         auto window = std::make_unique<MainWindow>();
         if (port_holder) port_holder->watch(window->controller);
         if (const char* fifo = std::getenv("BRILVANE_GUI_PROBE"); fifo && !start_gui_probe(fifo, *window))
           std::fprintf(stderr, "[probe] cannot open %s\n", fifo);
         return window;
       }});
  state_at_the_end.reset();
  running = false;
  if (reporter.joinable()) reporter.join();
  {
    std::lock_guard lock(led_bar_mutex);
    led_bar_running = false;
  }
  led_bar_wake.notify_all();
  if (led_bar_changer.joinable()) led_bar_changer.join();
  if (state_file != nullptr) write_state(state_file, describe(*controller));
  bus->set_enumerate_listener(nullptr);
  port_holder.reset();
  set_default_hid_backend(nullptr);
  return exit_code;
}
