#pragma once
// The start-up's elevation and PawnIO driver step, before any Qt object exists: relaunch the
// program with administrator rights when the PawnIO feature wants it, or offer to install a
// missing driver, wait for it and restart. Every facility comes in through `ElevationFacilities`,
// so the whole decision runs against fakes in tests. Main thread only; blocks while it waits.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_system.h"
#include "utils/status.h"

namespace brilvane {

inline constexpr std::chrono::seconds PAWNIO_INSTALL_WAIT{180};
inline constexpr std::chrono::milliseconds PAWNIO_INSTALL_POLL_PAUSE{1000};

struct ElevationFacilities {
  // Whether this system can hold the driver at all. Where it cannot, the step neither relaunches
  // nor asks, whatever the build variant says.
  bool driver_possible = HOST_IS_WINDOWS;
  std::function<bool()> pawnio_feature_enabled;
  std::function<bool()> is_admin;
  std::function<bool()> has_pawnio;
  std::optional<std::string> force_admin;  // BRILVANE_FORCE_ADMIN (none: unset)
  // Starts an elevated copy with these arguments (plus "--elevated"); true when it was started.
  std::function<bool(const std::vector<std::string>& arguments)> relaunch_as_admin;
  std::function<Status()> launch_installer;
  // The install question: true for Yes. Throwing counts as No.
  std::function<bool()> ask_install;
  std::function<void()> show_driver_installed;
  std::function<void()> show_driver_not_detected;
  // Starts the program again with these arguments, not waiting; throws when it cannot.
  std::function<void(const std::vector<std::string>& arguments)> restart;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: std::this_thread::sleep_for
};

enum class ElevationOutcome { continue_start, end_process };

// `arguments` are the program's own (without its name); `elevated` is the --elevated option.
// Never throws: any error ends the step and the start continues. A failed relaunch or restart
// continues in this process; an installer that could not be started skips the wait.
ElevationOutcome run_elevation_step(const std::vector<std::string>& arguments, bool elevated,
                                    const ElevationFacilities& system);

// The arguments for the restart after the installation: every "--elevated" left out.
std::vector<std::string> restart_arguments(const std::vector<std::string>& arguments);

}  // namespace brilvane
