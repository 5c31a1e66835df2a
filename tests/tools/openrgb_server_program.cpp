// An OpenRGB SDK server on loopback for trying the real program by hand beside it: serves three
// devices (a keyboard of 104 LEDs, a mainboard of 11, a strip of 30) on the port given (6742 by
// default) and, every 100 ms, writes what each shows into the file given, one line per device:
//   <name> lit=<LEDs not black>/<LEDs> first=<rrggbb>
// Freeze it with SIGSTOP (it then reads nothing, as a hung server), let it go with SIGCONT, end it
// with SIGTERM or SIGKILL. `--protocol` is the version it answers (4 by default; "none": it ignores
// the version request, as an old server does). It also takes OpenRGB's own server options
// (`--server`, `--server-port N`, `--server-host ADDRESS`: where it listens, 127.0.0.1 by default),
// so that it can stand in for the server program the program starts (under the name "openrgb",
// through a link).
//   brilvane_openrgb_test_server [--server] [--port N | --server-port N] [--server-host ADDRESS] [--state FILE]
//                                [--protocol N|none]
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/openrgb_sdk_server.h"
#include "utils/atomic_file.h"

namespace {

std::atomic<bool> ending{false};

void on_end_signal(int) { ending = true; }

std::string describe(const std::vector<brilvane::OpenRGBController>& controllers) {
  std::ostringstream text;
  for (const auto& controller : controllers) {
    size_t lit = 0;
    for (const auto& colour : controller.colors) lit += colour == brilvane::OpenRGBColor{} ? 0 : 1;
    char first[8] = "none";
    if (!controller.colors.empty()) {
      const auto& c = controller.colors.front();
      std::snprintf(first, sizeof first, "%02x%02x%02x", c.red, c.green, c.blue);
    }
    text << controller.name << " lit=" << lit << '/' << controller.colors.size() << " first=" << first << '\n';
  }
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace brilvane::testing;
  int port = 6742;
  std::string host = "127.0.0.1";
  std::string state_file;
  std::optional<uint32_t> protocol = 4;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--server" || i + 1 >= argc) continue;
    const std::string value = argv[++i];
    if (option == "--port" || option == "--server-port") port = std::stoi(value);
    else if (option == "--server-host") host = value;
    else if (option == "--state") state_file = value;
    else if (option == "--protocol") protocol = value == "none" ? std::nullopt : std::optional<uint32_t>(std::stoul(value));
  }
  ::signal(SIGTERM, on_end_signal);
  ::signal(SIGINT, on_end_signal);
  OpenRGBSdkServer server(OpenRGBSdkServer::Config{
      .protocol_version = protocol,
      .controllers = {make_test_controller("Keyboard", 5, {make_test_zone("Keys", 104)}),
                      make_test_controller("Mainboard", 0, {make_test_zone("Header", 11)}),
                      make_test_controller("Strip", 4, {make_test_zone("Strip", 30)})},
      .port = port,
      .host = host});
  std::cout << "OpenRGB test server on " << host << ":" << server.port() << std::endl;
  while (!ending) {
    if (!state_file.empty()) {
      try {
        brilvane::write_file_atomically(state_file, describe(server.controllers()));
      } catch (const std::exception&) {
        // Written again at the next step.
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}
