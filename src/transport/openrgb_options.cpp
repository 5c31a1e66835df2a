/*
 * Turns the settings section into transport options and supplies the real clock. Each key is read
 * on its own, so one bad value leaves the others in force.
 */
#include "transport/openrgb_options.h"

#include <chrono>
#include <thread>

namespace brilvane {

OpenRGBTransportOptions openrgb_options_from_settings(const Json& section) {
  OpenRGBTransportOptions options;
  // Replaces the struct's own defaults, true and none; a definite swap_rb here also means its
  // environment variable no longer decides.
  options.auto_start = false;
  options.swap_rb = false;
  if (!section.is_object()) return options;
  if (const auto host = section.find("host"); host != section.end() && host->is_string()) {
    const auto text = trim(host->get_ref<const std::string&>());
    if (!text.empty()) options.host = std::string(text);
  }
  if (const auto port = section.find("port"); port != section.end()) {
    // A port of 70000 or 0 is dropped and 6742 stays.
    if (const auto value = to_int(*port); value && *value >= 1 && *value <= 65535) options.port = static_cast<int>(*value);
  }
  if (const auto value = section.find("auto_start"); value != section.end()) options.auto_start = truth_value(*value);
  if (const auto value = section.find("swap_rb"); value != section.end()) options.swap_rb = truth_value(*value);
  if (const auto path = section.find("executable_path"); path != section.end() && path->is_string() &&
                                                          !path->get_ref<const std::string&>().empty()) {
    options.executable_path = path->get<std::string>();
  }
  return options;
}

MonotonicClock MonotonicClock::system() {
  return {
      [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); },
      [](double seconds) {
        // A zero or negative wait, such as for a deadline already past, returns at once.
        if (seconds > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      },
  };
}

}  // namespace brilvane
