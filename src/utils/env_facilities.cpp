/*
 * Collects the real platform services, the folder of the running executable and, in builds without
 * NDEBUG, the BASE override into one value; the service pointers are borrowed, not owned.
 */
#include "utils/env_facilities.h"

#include <cstdlib>

#include "platform/process_self.h"
#include "utils/product_env.h"

namespace brilvane {

EnvFacilities native_env_facilities() {
  EnvFacilities facilities{
      .privileges = &native_privileges(),
      .drivers = &native_driver_services(),
      .installers = &native_installer_runner(),
      .program_dir = std::filesystem::path(current_executable_path()).parent_path(),
  };
#ifndef NDEBUG
  if (auto base = product_env("BASE")) facilities.base_override = *base;
#endif
  return facilities;
}

}  // namespace brilvane
