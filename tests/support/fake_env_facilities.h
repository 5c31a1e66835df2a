#pragma once
// Fakes of the system facilities behind the environment doctor and the PawnIO functions: scripted
// administrator rights, driver presence, service queries and installer runs, all recorded.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/driver_services.h"
#include "platform/installer_runner.h"
#include "platform/privileges.h"
#include "utils/env_facilities.h"

namespace brilvane::testing {

class FakePrivileges : public Privileges {
 public:
  bool admin = false;
  bool accepts_relaunch = false;
  bool relaunch_available = true;
  std::vector<std::pair<std::string, std::string>> relaunches;  // executable, parameters

  bool is_administrator() override { return admin; }
  bool can_relaunch_elevated() override { return relaunch_available; }
  bool relaunch_elevated(const std::string& executable, const std::string& parameters) override {
    relaunches.emplace_back(executable, parameters);
    return accepts_relaunch;
  }
};

class FakeDriverServices : public DriverServices {
 public:
  bool driver_file = false;
  std::map<std::string, ServiceQueryOutput> services;  // answered queries; others fail
  std::vector<std::string> queried;

  bool driver_file_exists(std::string_view) override { return driver_file; }
  std::optional<ServiceQueryOutput> query_service(std::string_view name,
                                                  std::chrono::milliseconds) override {
    queried.emplace_back(name);
    const auto found = services.find(std::string(name));
    if (found == services.end()) return std::nullopt;
    return found->second;
  }
};

class FakeInstallerRunner : public InstallerRunner {
 public:
  std::optional<std::string> start_failure;
  std::deque<InstallerRun> outcomes;  // one per run, in order; exhausted: exit code 1
  std::function<void()> after_run;    // e.g. the driver appears
  std::vector<InstallerCommand> started;
  std::vector<InstallerCommand> ran;

  std::optional<std::string> start(const InstallerCommand& command) override {
    started.push_back(command);
    return start_failure;
  }
  InstallerRun run(const InstallerCommand& command, std::chrono::seconds) override {
    ran.push_back(command);
    InstallerRun outcome{.exit_code = 1u};
    if (!outcomes.empty()) {
      outcome = outcomes.front();
      outcomes.pop_front();
    }
    if (after_run) after_run();
    return outcome;
  }
};

// All three fakes, and facilities that point at them.
struct FakeEnvSystem {
  FakePrivileges privileges;
  FakeDriverServices drivers;
  FakeInstallerRunner installers;
  std::filesystem::path program_dir;
  std::optional<std::string> base_override;

  EnvFacilities facilities() {
    return {&privileges, &drivers, &installers, program_dir, base_override};
  }
};

}  // namespace brilvane::testing
