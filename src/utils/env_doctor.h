#pragma once
// Minimal stand-in; replaced by the real module.
// Environment report and repair for the OpenRGB server and the PawnIO driver.
#include <string>
#include <vector>

namespace brilvane {

class OpenRGBTransport;

struct EnvReport {
  bool is_windows = false;
  bool is_admin = false;
  bool pawnio_installed = false;
  bool openrgb_exe_found = false;
  bool openrgb_sdk_listening = false;
  bool openrgb_connected = false;
  std::string summary;
};

struct EnvRepairResult {
  std::vector<std::string> actions;
  std::vector<std::string> errors;
  bool elevated = false;
  EnvReport report;
};

EnvReport diagnose(OpenRGBTransport& transport);
EnvRepairResult repair(OpenRGBTransport& transport);

}  // namespace brilvane
