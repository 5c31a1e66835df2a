/*
 * Reports the same fixed failure text from both ways of starting an installer, without reading the
 * command or waiting; one shared object serves all callers.
 */
#include "platform/installer_runner.h"

namespace brilvane {
namespace {

class LinuxInstallerRunner final : public InstallerRunner {
 public:
  std::optional<std::string> start(const InstallerCommand&) override {
    return INSTALLERS_UNAVAILABLE;
  }
  InstallerRun run(const InstallerCommand&, std::chrono::seconds) override {
    return {.exit_code = std::nullopt, .failure = INSTALLERS_UNAVAILABLE};
  }
};

}  // namespace

InstallerRunner& native_installer_runner() {
  static LinuxInstallerRunner runner;
  return runner;
}

}  // namespace brilvane
