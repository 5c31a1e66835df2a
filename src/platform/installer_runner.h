#pragma once
// Starting outside Windows installers (setup programs and Windows Installer packages run through
// msiexec). Linux cannot run them: every start reports the failure text INSTALLERS_UNAVAILABLE.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brilvane {

inline constexpr const char* INSTALLERS_UNAVAILABLE =
    "Windows installers cannot run on this system";

// A program and its arguments, passed as a list (never through a shell).
struct InstallerCommand {
  std::string program;
  std::vector<std::string> arguments;
  friend bool operator==(const InstallerCommand&, const InstallerCommand&) = default;
};

// The end of one waited-for run: the exit code, or the failure text when it could not be started,
// ran past its time limit (the process is then ended) or failed otherwise.
struct InstallerRun {
  std::optional<uint32_t> exit_code;
  std::string failure;
};

class InstallerRunner {
 public:
  virtual ~InstallerRunner() = default;

  // Starts the command in the current folder without waiting for it or keeping its handle.
  // None when started, else the failure text. Never throws.
  virtual std::optional<std::string> start(const InstallerCommand& command) = 0;

  // Runs the command with its output captured and ignored, waiting at most `limit`. Never throws.
  virtual InstallerRun run(const InstallerCommand& command, std::chrono::seconds limit) = 0;
};

// The system's installer runner (process-wide, stateless, any thread).
InstallerRunner& native_installer_runner();

}  // namespace brilvane
