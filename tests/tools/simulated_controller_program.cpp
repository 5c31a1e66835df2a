// The real program with a simulated ambient controller plugged into its HID bus in place of hidapi,
// for end-to-end tests of the whole window. Every 50 ms, and once more after the program returns,
// it writes what the controller was last told into the file named by BRILVANE_CONTROLLER_STATE
// (replaced atomically), one "key=value" per line:
//   power=on|off|none   mode=<mode>,<music source>,<music mode>|none   colour_frames=<count>
//   last_frame=<38 colours as rrggbb, blank-separated>|none
// With BRILVANE_GUI_PROBE naming a FIFO, the window takes a benchmark's commands through it (see
// tools/gui_probe.h).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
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

}  // namespace
}  // namespace brilvane

int main(int argc, char** argv) {
  using namespace brilvane;
  auto bus = std::make_shared<SimulatedHidBus>();
  auto controller = std::make_shared<SimulatedAmbientController>();
  // Only the state above is reported: a run of any length keeps no record of every report.
  controller->set_keep_history(false);
  bus->attach(controller);
  set_default_hid_backend(bus);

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
  if (state_file != nullptr) write_state(state_file, describe(*controller));
  set_default_hid_backend(nullptr);
  return exit_code;
}
