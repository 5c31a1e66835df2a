#pragma once
// The system facilities reached by the environment doctor and the PawnIO driver functions, gathered
// in one value so that tests can substitute fakes. `native_env_facilities()` gives the real ones.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/driver_services.h"
#include "platform/installer_runner.h"
#include "platform/privileges.h"

namespace brilvane {

struct EnvFacilities {
  Privileges* privileges = nullptr;
  DriverServices* drivers = nullptr;
  InstallerRunner* installers = nullptr;
  // The folder of the program's own files (the one holding `third_party`).
  std::filesystem::path program_dir;
  // A folder to search for outside installers instead of `program_dir` (BRILVANE_BASE). It picks a
  // program that may run with administrator rights, so only development builds (without NDEBUG)
  // read it.
  std::optional<std::string> base_override;
};

// The real facilities; reads BRILVANE_BASE (development builds only) at every call.
EnvFacilities native_env_facilities();

}  // namespace brilvane
