#pragma once
// The PawnIO driver that OpenRGB needs for some devices: whether it is installed, where its
// installer ships among the program's files, and starting that installer interactively or silently.
// Plain functions without state; each blocks its calling thread until done. On Linux the driver
// cannot exist (the answer is "not installed") and an installer found cannot run
// ("installer_error:" with the reason); without an installer the answer is "installer_not_found".
#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/driver_services.h"
#include "utils/env_facilities.h"
#include "utils/status.h"

namespace brilvane {

inline constexpr std::string_view PAWNIO_DRIVER_FILE = "PawnIO.sys";
inline constexpr std::array<std::string_view, 3> PAWNIO_SERVICE_NAMES{"PawnIO", "pawnio",
                                                                      "PawnIODriver"};
inline constexpr std::chrono::seconds PAWNIO_SERVICE_QUERY_LIMIT{2};
inline constexpr std::chrono::seconds PAWNIO_INSTALLER_LIMIT{120};
// Installer folders below the base folder, in search order.
inline constexpr std::array<std::string_view, 2> PAWNIO_INSTALLER_ROOTS{"third_party/PawnIO",
                                                                        "third_party/OpenRGB"};
inline constexpr std::array<std::string_view, 4> PAWNIO_INSTALLER_PATTERNS{
    "PawnIO*.msi", "PawnIO*.exe", "*PawnIO*.msi", "*PawnIO*.exe"};

// True when a service query's text names a service: its output, a line break and its error
// stream, lower-cased, hold "service_name" or "state".
bool service_query_found_service(const ServiceQueryOutput& output);

// True when `name` matches `pattern` as a whole, ignoring ASCII case; `*` is any run of characters.
bool matches_name_pattern(std::string_view name, std::string_view pattern);

// The driver is installed: its driver file exists, else one of its service names answers a query.
// Never throws; every failure counts as no.
bool _has_pawnio(const EnvFacilities& system = native_env_facilities());

// The installer's full path, or none. Roots before patterns before depth: within a root, every
// folder's own entries come before its sub-folders; folders reached through a symbolic link are not
// entered and unreadable ones are skipped. Other walking errors are thrown (filesystem_error).
std::optional<std::filesystem::path> _find_pawnio_installer(
    const EnvFacilities& system = native_env_facilities());

// Starts the installer with its own user interface without waiting: (true, "started"),
// (false, "installer_not_found") or (false, "installer_error:<reason>").
Status launch_pawnio_interactive(const EnvFacilities& system = native_env_facilities());

// Runs the installer silently, up to six switch sets, until a run exits with 0 and the driver is
// then detected: (true, "installed"), (false, "installer_not_found"),
// (false, "installer_failed:<last exit code>") or (false, "installer_error:<reason>").
Status install_pawnio_silently(const EnvFacilities& system = native_env_facilities());

}  // namespace brilvane
