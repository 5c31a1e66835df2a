#pragma once
// Settings and outside services of the OpenRGB transport.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "transport/openrgb_client.h"
#include "utils/json_convert.h"

namespace brilvane {

class ProcessControl;

struct OpenRGBTransportOptions {
  std::string host = "127.0.0.1";
  int port = 6742;                               // also handed to a server this transport starts
  bool auto_start = true;                        // connect may start the server when the port is closed
  std::optional<std::string> executable_path;    // configured server program
  double connect_timeout_s = 8.0;                // longest wait for the port after a start
  std::optional<bool> swap_rb;                   // none: true exactly when BRILVANE_SWAP_RB is "1"
};

// Reads the `openrgb` section of the settings document. Every value is validated: a host that is
// not a non-empty text, a port outside 1..65535 or an unreadable value takes the key's default
// (auto_start and swap_rb default to false here; an executable path must be a non-empty text).
OpenRGBTransportOptions openrgb_options_from_settings(const Json& section);

// Monotonic time in seconds and a sleep, injectable so waits and back-offs run on a fake clock.
struct MonotonicClock {
  std::function<double()> now;
  std::function<void(double seconds)> sleep;
  static MonotonicClock system();
};

struct OpenRGBTransportServices {
  MonotonicClock clock = MonotonicClock::system();
  ProcessControl* processes = nullptr;     // null: the system's process facility
  std::filesystem::path app_base_dir;      // holds third_party/OpenRGB; empty: none known
  OpenRGBClientTimeouts sdk_timeouts;
  // Receives the transport's report lines (server started or refused, server unreachable or
  // misbehaving, devices whose LEDs cannot all be driven); null: standard error. Called from any
  // thread that uses the transport, never under its locks.
  std::function<void(const std::string&)> log;
  // True once blocking work should end early (an interrupt of a headless run): polled at least
  // every 0.1 s while the transport waits for the server (or for its name to be looked up). Null:
  // never. Any thread.
  std::function<bool()> interrupted;
  // Looks the server's host name up; null: the system's resolver.
  NameLookup name_lookup;
  // Called on the thread that drops a link, under the transport's lock, as soon as its silence is
  // forgotten: a lock-free reader on another thread must find the link gone by then (tests read
  // there). Null: nothing.
  std::function<void()> link_dropped;
};

}  // namespace brilvane
