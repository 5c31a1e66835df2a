/*
 * Settles at start-up whether this process goes on or hands over to another copy of itself.
 * run_elevation_step puts a catch-all around run_unguarded, which returns at the first condition
 * that decides: the relaunch comes first, then the install question, the wait and the restart.
 * end_process is returned only once a relaunch reported success or the restart call returned
 * without throwing.
 */
#include "app/startup/elevation_step.h"

#include <algorithm>
#include <thread>

#include "utils/json_convert.h"

namespace brilvane {
namespace {

bool ask_quietly(const ElevationFacilities& system) {
  try {
    return system.ask_install();
  } catch (...) {
    return false;
  }
}

// A box that throws must not skip what follows it: without this catch the error would leave
// run_unguarded before the restart.
void show_quietly(const std::function<void()>& box) {
  try {
    box();
  } catch (...) {
  }
}

// True when the driver appeared before the deadline.
bool wait_for_driver(const ElevationFacilities& system) {
  // The loop ends by system.now() alone while no driver appears, so a fake clock has to advance
  // between polls. With 180 s and a pause of 1 s that is about 180 checks.
  const auto deadline = system.now() + PAWNIO_INSTALL_WAIT;
  while (system.now() < deadline) {
    if (system.has_pawnio()) return true;
    if (system.sleep) system.sleep(PAWNIO_INSTALL_POLL_PAUSE);
    else std::this_thread::sleep_for(PAWNIO_INSTALL_POLL_PAUSE);
  }
  return false;
}

ElevationOutcome run_unguarded(const std::vector<std::string>& arguments, bool elevated,
                               const ElevationFacilities& system) {
  if (!system.driver_possible) return ElevationOutcome::continue_start;
  const bool feature = system.pawnio_feature_enabled();
  const bool admin = system.is_admin();
  // Unset counts as "0", and only "1" after trimming forces: "true" does not.
  const bool force_admin = trim(system.force_admin.value_or("0")) == "1";
  // With the feature off the driver is not looked up, and true makes both conditions below fall
  // through to continue_start.
  const bool installed = feature ? system.has_pawnio() : true;

  // `elevated` keeps a copy that was already relaunched from relaunching again without end.
  if (feature && !admin && !elevated && (force_admin || installed)) {
    if (system.relaunch_as_admin(arguments)) return ElevationOutcome::end_process;
  }
  if (!feature || installed || !system.is_admin()) return ElevationOutcome::continue_start;
  if (!ask_quietly(system)) return ElevationOutcome::continue_start;

  // Without a running installer nothing can install the driver: no point in waiting for it.
  const Status launched = system.launch_installer();
  if (!launched.ok || !wait_for_driver(system)) {
    show_quietly(system.show_driver_not_detected);
    return ElevationOutcome::continue_start;
  }
  show_quietly(system.show_driver_installed);
  try {
    system.restart(restart_arguments(arguments));
  } catch (...) {
    return ElevationOutcome::continue_start;  // this copy goes on rather than ending unseen
  }
  return ElevationOutcome::end_process;
}

}  // namespace

std::vector<std::string> restart_arguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> kept;
  // Only the exact text is dropped: {"--a", "--elevated"} gives {"--a"}.
  std::copy_if(arguments.begin(), arguments.end(), std::back_inserter(kept),
               [](const std::string& argument) { return argument != "--elevated"; });
  return kept;
}

ElevationOutcome run_elevation_step(const std::vector<std::string>& arguments, bool elevated,
                                    const ElevationFacilities& system) {
  try {
    return run_unguarded(arguments, elevated, system);
  } catch (...) {
    return ElevationOutcome::continue_start;
  }
}

}  // namespace brilvane
