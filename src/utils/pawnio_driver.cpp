/*
 * Looks for the PawnIO driver and its installer and runs that installer, reaching drivers,
 * services and processes through the `EnvFacilities` passed in. Both install functions begin with
 * `_find_pawnio_installer`, which walks a root folder afresh for each name pattern. An .msi is
 * handed to msiexec, while other installers are started directly. The silent path calls
 * `_has_pawnio` after a run that exits with 0, because the exit code alone does not count as
 * success. Nothing is remembered between calls.
 */
#include "utils/pawnio_driver.h"

#include <string>
#include <system_error>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

// Each row is one complete installer run, tried from the top; rows are not combined.
const std::vector<std::vector<std::string>> kSilentSwitchSets{
    {"/S"},
    {"/s"},
    {"/quiet", "/norestart"},
    {"/silent", "/norestart"},
    {"/verysilent", "/norestart"},
    {"/VERYSILENT", "/NORESTART", "/SUPPRESSMSGBOXES"},
};

bool is_installer_package(const fs::path& installer) {
  return lower(installer.extension().string()) == ".msi";
}

// A relative override is resolved against the working directory, and one that does not exist falls
// back to `program_dir`. Errors become none, which the install functions report as
// "installer_not_found".
std::optional<fs::path> search_base(const EnvFacilities& system) {
  try {
    if (system.base_override && !system.base_override->empty()) {
      const fs::path base = fs::absolute(*system.base_override);
      if (fs::exists(base)) return base;
    }
    if (system.program_dir.empty()) return std::nullopt;
    return system.program_dir;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// One folder: its own entries first, then each sub-folder in listing order.
std::optional<fs::path> find_in_folder(const fs::path& folder, std::string_view pattern) {
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error == std::errc::permission_denied) return std::nullopt;
  if (error) throw fs::filesystem_error("cannot list installer folder", folder, error);
  std::vector<fs::path> sub_folders;
  // Among several matches in one folder the first listed wins, and directory_iterator promises no
  // order.
  for (const fs::directory_entry& entry : listing) {
    if (entry.is_directory() && !entry.is_symlink()) {
      sub_folders.push_back(entry.path());  // a folder reached through a link is not entered
    } else if (matches_name_pattern(entry.path().filename().string(), pattern) &&
               entry.is_regular_file()) {
      return entry.path();
    }
  }
  for (const fs::path& sub_folder : sub_folders) {
    if (auto found = find_in_folder(sub_folder, pattern)) return found;
  }
  return std::nullopt;
}

bool same_letter(char a, char b) { return ascii_lower(a) == ascii_lower(b); }

// A star tries the shortest run first and backtracks: with "MyPawnIO_2.exe" and "*PawnIO*.exe" the
// first star takes "My" and the second "_2".
bool matches_from(std::string_view name, std::string_view pattern) {
  if (pattern.empty()) return name.empty();
  if (pattern.front() == '*') {
    // `skip` may equal the size, so a star can take the whole rest, and a final star also matches
    // an empty rest.
    for (size_t skip = 0; skip <= name.size(); ++skip) {
      if (matches_from(name.substr(skip), pattern.substr(1))) return true;
    }
    return false;
  }
  return !name.empty() && same_letter(name.front(), pattern.front()) &&
         matches_from(name.substr(1), pattern.substr(1));
}

InstallerCommand interactive_command(const fs::path& installer) {
  if (is_installer_package(installer)) return {"msiexec", {"/i", installer.string()}};
  return {installer.string(), {}};
}

}  // namespace

bool service_query_found_service(const ServiceQueryOutput& output) {
  // The line break keeps the end of one stream and the start of the other from forming a search
  // word together.
  const std::string text = lower(output.out + "\n" + output.err);
  return text.find("service_name") != std::string::npos || text.find("state") != std::string::npos;
}

bool matches_name_pattern(std::string_view name, std::string_view pattern) {
  return matches_from(name, pattern);
}

bool _has_pawnio(const EnvFacilities& system) {
  if (system.drivers->driver_file_exists(PAWNIO_DRIVER_FILE)) return true;
  for (const std::string_view service : PAWNIO_SERVICE_NAMES) {
    const auto output = system.drivers->query_service(service, PAWNIO_SERVICE_QUERY_LIMIT);
    if (output && service_query_found_service(*output)) return true;
  }
  return false;
}

std::optional<fs::path> _find_pawnio_installer(const EnvFacilities& system) {
  const auto base = search_base(system);
  if (!base) return std::nullopt;
  for (const std::string_view root_name : PAWNIO_INSTALLER_ROOTS) {
    const fs::path root = *base / root_name;
    std::error_code error;
    if (!fs::is_directory(root, error)) continue;
    // A pattern is tried through the whole tree before the next one, so sub/PawnIO.msi wins over a
    // PawnIO.exe directly in the root.
    for (const std::string_view pattern : PAWNIO_INSTALLER_PATTERNS) {
      if (auto found = find_in_folder(root, pattern)) return found;
    }
  }
  return std::nullopt;
}

Status launch_pawnio_interactive(const EnvFacilities& system) {
  const auto installer = _find_pawnio_installer(system);
  if (!installer) return {false, "installer_not_found"};
  if (auto failure = system.installers->start(interactive_command(*installer))) {
    return {false, "installer_error:" + *failure};
  }
  return {true, "started"};
}

Status install_pawnio_silently(const EnvFacilities& system) {
  const auto installer = _find_pawnio_installer(system);
  if (!installer) return {false, "installer_not_found"};
  std::vector<InstallerCommand> runs;
  if (is_installer_package(*installer)) {
    runs.push_back({"msiexec", {"/i", installer->string(), "/quiet", "/norestart"}});
  } else {
    for (const auto& switches : kSilentSwitchSets) runs.push_back({installer->string(), switches});
  }
  uint32_t last_exit_code = 0;
  for (const InstallerCommand& command : runs) {
    const InstallerRun run = system.installers->run(command, PAWNIO_INSTALLER_LIMIT);
    // A run without an exit code ends the attempt at once; a non-zero code moves on to the next
    // switches.
    if (!run.exit_code) return {false, "installer_error:" + run.failure};
    last_exit_code = *run.exit_code;
    // When the last run exits with 0 but the driver is not detected, the result is
    // "installer_failed:0".
    if (last_exit_code == 0 && _has_pawnio(system)) return {true, "installed"};
  }
  return {false, "installer_failed:" + std::to_string(last_exit_code)};
}

}  // namespace brilvane
