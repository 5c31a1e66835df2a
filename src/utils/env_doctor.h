#pragma once
// The environment report for the OpenRGB and PawnIO features: `diagnose` checks administrator
// rights, the PawnIO driver, the OpenRGB server executable, its SDK port and a connection;
// `repair` starts the OpenRGB server and asks for an elevated relaunch, then reports again.
// Plain functions without state; each runs to its end on the calling thread (the environment check
// worker or the GUI thread).
#include <optional>
#include <string>
#include <vector>

#include "utils/env_facilities.h"
#include "utils/json_convert.h"
#include "utils/openrgb_server_access.h"

namespace brilvane {

struct EnvReport {
  // Running on Windows: false here, which tells the readers that the Windows-only remedies (the
  // PawnIO driver, the administrator relaunch) are not the user's to fix.
  bool is_windows = false;
  bool is_admin = false;
  bool pawnio_installed = false;
  bool openrgb_exe_found = false;
  bool openrgb_sdk_listening = false;
  bool openrgb_connected = false;
  std::string summary;
  // The SDK port could not be looked at: the name server did not answer for the server's host name
  // (openrgb_sdk_listening is then false, and says nothing of the server).
  bool openrgb_lookup_unanswered = false;
  // The SDK port could not be looked at: the server's host name has no address (it does not exist).
  bool openrgb_host_not_found = false;
  // The SDK port neither took nor refused a connection in time: a server may be there (hung, or
  // behind a firewall that drops connections), or the host is out of reach.
  bool openrgb_port_no_answer = false;
  // The server's host is another machine (its addresses are known, and not this machine's).
  bool openrgb_host_other_machine = false;
  // Where the host's port refused: an address of this machine other than the host's own where an
  // SDK server answers on the port (the user's own, listening elsewhere than the settings say);
  // empty: none.
  std::string openrgb_server_elsewhere;
  friend bool operator==(const EnvReport&, const EnvReport&) = default;
};

// The repair's error text where the system has no elevated relaunch (Linux).
inline constexpr const char* ADMIN_RELAUNCH_UNAVAILABLE = "Admin relaunch not available on this system";

struct EnvRepairResult {
  std::vector<std::string> actions;
  std::vector<std::string> errors;
  bool elevated = false;
  EnvReport report;
};

// "windows=True, admin=False, pawnio=..., openrgb_exe=..., sdk_port=..., openrgb_connected=...".
std::string env_summary(bool is_windows, bool is_admin, bool pawnio_installed,
                        bool openrgb_exe_found, bool openrgb_sdk_listening, bool openrgb_connected);

// The report's dictionary form, as feedback records and diagnostic reports store it: is_windows,
// is_admin, pawnio_installed, openrgb_exe_found, openrgb_sdk_listening, openrgb_connected, summary,
// in this order, then openrgb_lookup_unanswered, openrgb_host_not_found, openrgb_port_no_answer,
// openrgb_host_other_machine and openrgb_server_elsewhere, each only where it is true (not
// empty). No report gives the empty object.
Json env_report_to_dict(const std::optional<EnvReport>& report);

// The parameter text of the elevated relaunch: the arguments with "--elevated" appended unless one
// equals it, each enclosed in double quotes as it is, joined by single spaces.
std::string elevation_parameters(std::vector<std::string> arguments);

namespace env_doctor {

// Errors thrown by the transport end the check and reach the caller; nothing else throws.
EnvReport diagnose(OpenRGBServerAccess& openrgb_transport,
                   const EnvFacilities& system = native_env_facilities());

// Only the server start is guarded; an error of the final diagnosis reaches the caller. A server is
// started only where the host is this machine and its port refused; for any other host, one that
// does not exist or one the name server did not answer for, a port that gave no answer, or a
// server that answers at another of this machine's addresses, nothing is started and the errors
// say why (the last naming that address). Where the port took a connection to begin with, a last
// line says whether the server there answered. Without administrator rights it asks for an
// elevated relaunch, or, where the system has none, reports ADMIN_RELAUNCH_UNAVAILABLE among the
// errors without trying. Every repair gives at least one line.
EnvRepairResult repair(OpenRGBServerAccess& openrgb_transport,
                       const EnvFacilities& system = native_env_facilities());

// Administrator rights (Linux: effective user id 0). Never throws.
bool _is_admin_windows(const EnvFacilities& system = native_env_facilities());

// Starts an elevated copy of this program with its own arguments and "--elevated"; true when the
// system accepted. Linux has no such relaunch: always false. Never ends the calling process.
bool _relaunch_as_admin(const EnvFacilities& system = native_env_facilities());

}  // namespace env_doctor
}  // namespace brilvane
