#include "ui/startup/program_entry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/startup/command_line.h"
#include "app/startup/elevation_step.h"
#include "app/startup/startup_environment.h"
#include "app/startup/termination_watch.h"
#include "platform/library_files.h"
#include "platform/privileges.h"
#include "platform/process_control.h"
#include "platform/process_self.h"
#include "ui/startup/startup_message_boxes.h"
#include "utils/build_variant.h"
#include "utils/env_doctor.h"
#include "utils/pawnio_driver.h"
#include "utils/product_env.h"
#include "utils/stream_capture.h"

namespace brilvane {
namespace {

// Most facilities are callables, so a check or box runs only when the elevation step asks for it;
// force_admin is read right here.
ElevationFacilities native_elevation_facilities() {
  ElevationFacilities system;
  system.pawnio_feature_enabled = [] { return is_pawnio_enabled(); };
  system.is_admin = [] { return env_doctor::_is_admin_windows(); };
  system.has_pawnio = [] { return _has_pawnio(); };
  system.force_admin = product_env("FORCE_ADMIN");
  system.relaunch_as_admin = [](const std::vector<std::string>& arguments) {
    return native_privileges().relaunch_elevated(current_executable_path(), elevation_parameters(arguments));
  };
  system.launch_installer = [] { return launch_pawnio_interactive(); };
  system.ask_install = ask_pawnio_install;
  system.show_driver_installed = show_pawnio_installed;
  system.show_driver_not_detected = show_pawnio_not_detected;
  system.restart = [](const std::vector<std::string>& arguments) {
    ProcessStartRequest request{.executable = current_executable_path(),
                                .arguments = arguments,
                                .environment = current_environment(),
                                .discard_output = false};
    system_process_control().start(request);
  };
  return system;
}

int run_program(int argc, char** argv, const ProgramParts& parts) {
  ensure_standard_streams();
  // Before the run's private folder exists and any thread starts: a termination from here on
  // ends the process in its bound and takes that folder away.
  start_termination_watch();
  apply_qt_logging_rules();
  keep_library_files_out_of_users_home();

  const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "brilvane";
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  const CommandLineResult parsed = parse_command_line(arguments);
  if (std::holds_alternative<HelpRequested>(parsed)) {
    std::cout << help_text(program) << std::flush;
    return 0;
  }
  if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
    std::cerr << usage_text(program) << program << ": error: " << error->message << std::endl;
    return 2;
  }
  const auto& options = std::get<CommandLineOptions>(parsed);

  if (run_elevation_step(arguments, options.elevated, native_elevation_facilities()) ==
      ElevationOutcome::end_process)
    return 0;
  if (options.headless) return run_headless_mode(options.seconds, parts.make_controller);
  // Before any thread starts: the window's debug console takes the standard streams' lines from it.
  install_standard_stream_tap();
  return run_gui_startup(argc, argv, parts.make_window);
}

}  // namespace

int program_main(int argc, char** argv, const ProgramParts& parts) {
  try {
    return run_program(argc, argv, parts);
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "error: unknown failure" << std::endl;
  }
  return 1;
}

}  // namespace brilvane
