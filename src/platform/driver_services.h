#pragma once
// Presence of a Windows kernel driver: its file in the system driver folder and its service.
// Linux has neither Windows drivers nor the Windows service manager, so the Linux answers are
// "no driver file" and "query not available" (the caller counts both as not installed).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace brilvane {

// The captured text of one service query.
struct ServiceQueryOutput {
  std::string out;
  std::string err;
};

class DriverServices {
 public:
  virtual ~DriverServices() = default;

  // True when anything (file or folder) exists under `file_name` in the system driver folder.
  // Never throws.
  virtual bool driver_file_exists(std::string_view file_name) = 0;

  // Queries the service manager about `service_name`, waiting at most `limit`. None when the query
  // could not run, timed out or its output was unreadable. Never throws.
  virtual std::optional<ServiceQueryOutput> query_service(std::string_view service_name,
                                                          std::chrono::milliseconds limit) = 0;
};

// The system's driver facilities (process-wide, stateless, any thread).
DriverServices& native_driver_services();

}  // namespace brilvane
