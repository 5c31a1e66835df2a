/*
 * Brings up icewm on an X server of its own and keeps the outcome as text in unavailable_. The
 * constructor goes in order through the installed programs, the server, the window manager and the
 * wait for its work area and tray; the first of these to fail leaves its reason there and the rest
 * are skipped.
 */
#include "support/window_manager_desktop.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "support/eventually.h"
#include "support/x11_client.h"

namespace brilvane::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* WINDOW_MANAGER = "/usr/bin/icewm";

}  // namespace

std::string WindowManagerDesktop::missing_program() {
  if (const std::string missing = PrivateXServer::missing_program(); !missing.empty()) return missing;
  if (!std::filesystem::exists(WINDOW_MANAGER)) return "icewm is not installed (scripts/setup.sh installs it)";
  return "";
}

WindowManagerDesktop::WindowManagerDesktop(int width, int height, const std::string& icewm_preferences)
    : server_(width, height) {
  unavailable_ = missing_program();
  if (unavailable_.empty()) unavailable_ = server_.unavailable();
  if (!unavailable_.empty()) return;
  start_window_manager(icewm_preferences);
  if (!unavailable_.empty()) return;
  if (!wait_until_managed()) unavailable_ = "icewm did not offer its work area and tray on " + display();
}

// This body runs before the members are destroyed, so the window manager is ended while its X
// server and its home folder still exist.
WindowManagerDesktop::~WindowManagerDesktop() { end_process(manager_pid_); }

void WindowManagerDesktop::start_window_manager(const std::string& preferences) {
  const std::filesystem::path settings = home_ / "icewm";
  std::filesystem::create_directories(settings);
  if (!preferences.empty()) test::write_bytes(settings / "preferences", preferences);
  manager_pid_ = spawn_quiet(WINDOW_MANAGER, {},
                             {"DISPLAY=" + display(), "HOME=" + home_.path().string(),
                              "ICEWM_PRIVCFG=" + settings.string()});
  if (manager_pid_ <= 0) unavailable_ = "icewm did not start";
}

bool WindowManagerDesktop::wait_until_managed() {
  const X11Client client(display());
  if (!client.connected()) return false;
  const xcb_atom_t work_area = client.atom("_NET_WORKAREA");
  return test::eventually(
      [&] {
        // Offset and length count in 4-byte units, so this reads the first four values, the work
        // area of the first desktop: x, y, width, height.
        xcb_get_property_reply_t* area = xcb_get_property_reply(
            client.handle(), xcb_get_property(client.handle(), 0, client.root(), work_area, XCB_ATOM_CARDINAL, 0, 4),
            nullptr);
        // Four 32-bit values make 16 bytes. A property not set yet has length 0, and the wait goes
        // on.
        const bool has_area = area != nullptr && xcb_get_property_value_length(area) == 16;
        std::free(area);
        return has_area && client.selection_owned("_NET_SYSTEM_TRAY_S0");
      },
      30s, 50ms);
}

}  // namespace brilvane::testing
