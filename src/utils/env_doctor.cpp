#include "utils/env_doctor.h"

#include <algorithm>
#include <exception>

#include "platform/host_system.h"
#include "platform/process_self.h"
#include "utils/pawnio_driver.h"

namespace brilvane {
namespace {

const char* flag_text(bool value) { return value ? "True" : "False"; }

// Where the port did not take the connection: whether the host is another machine, and for a
// port of this machine that refused, where else on it a server answers.
struct NoServerAtHost {
  bool other_machine = false;
  std::string server_elsewhere;
};

EnvReport make_report(bool is_admin, bool pawnio_installed, bool openrgb_exe_found, PortProbe sdk_port,
                      bool openrgb_connected, const NoServerAtHost& no_server) {
  const bool listening = sdk_port == PortProbe::open;
  return {HOST_IS_WINDOWS,
          is_admin,
          pawnio_installed,
          openrgb_exe_found,
          listening,
          openrgb_connected,
          env_summary(HOST_IS_WINDOWS, is_admin, pawnio_installed, openrgb_exe_found, listening, openrgb_connected),
          sdk_port == PortProbe::lookup_unanswered,
          sdk_port == PortProbe::name_not_found,
          sdk_port == PortProbe::no_answer,
          no_server.other_machine,
          no_server.server_elsewhere};
}

NoServerAtHost look_beside_the_host(OpenRGBServerAccess& openrgb_transport, PortProbe sdk_port) {
  NoServerAtHost found;
  if (sdk_port != PortProbe::closed && sdk_port != PortProbe::no_answer) return found;
  found.other_machine = openrgb_transport.host_place() == HostPlace::other_machine;
  if (!found.other_machine && sdk_port == PortProbe::closed) {
    found.server_elsewhere = openrgb_transport.server_elsewhere().value_or("");
  }
  return found;
}

std::string host_and_port(const OpenRGBServerAccess& openrgb_transport) {
  return openrgb_transport.host() + ":" + std::to_string(openrgb_transport.port());
}

// Why the repair started no server for `host`, which stands at `place` (not this machine).
std::string not_started_reason(HostPlace place, const std::string& host) {
  const std::string lead = "OpenRGB server not started: ";
  switch (place) {
    case HostPlace::other_machine:
      return lead + host + " is another machine; a server is started only for a host of this machine";
    case HostPlace::name_not_found:
      return lead + "the host name " + host + " does not exist";
    case HostPlace::lookup_unanswered:
      return lead + "the name server did not answer for " + host;
    // this_machine is listed although repair asks for a reason only when the place is another one;
    // both cases share the general text below.
    case HostPlace::lookup_failed:
    case HostPlace::this_machine:
      break;
  }
  return lead + host + " could not be looked up";
}

// The server start for a port that refused, or whose host name could not be looked up: only where
// the host is this machine, whose place a look that found its name unknown has already told.
HostPlace start_where_possible(OpenRGBServerAccess& openrgb_transport, PortProbe sdk_port) {
  if (sdk_port == PortProbe::lookup_unanswered) return HostPlace::lookup_unanswered;
  if (sdk_port == PortProbe::name_not_found) return HostPlace::name_not_found;
  // The returned place says where the host stands, not that the server runs; repair probes the
  // port again to learn that.
  return openrgb_transport.try_start_server();
}

}  // namespace

std::string env_summary(bool is_windows, bool is_admin, bool pawnio_installed,
                        bool openrgb_exe_found, bool openrgb_sdk_listening,
                        bool openrgb_connected) {
  return std::string("windows=") + flag_text(is_windows) + ", admin=" + flag_text(is_admin) +
         ", pawnio=" + flag_text(pawnio_installed) +
         ", openrgb_exe=" + flag_text(openrgb_exe_found) +
         ", sdk_port=" + flag_text(openrgb_sdk_listening) +
         ", openrgb_connected=" + flag_text(openrgb_connected);
}

Json env_report_to_dict(const std::optional<EnvReport>& report) {
  Json map = Json::object();
  if (!report) return map;
  map["is_windows"] = report->is_windows;
  map["is_admin"] = report->is_admin;
  map["pawnio_installed"] = report->pawnio_installed;
  map["openrgb_exe_found"] = report->openrgb_exe_found;
  map["openrgb_sdk_listening"] = report->openrgb_sdk_listening;
  map["openrgb_connected"] = report->openrgb_connected;
  map["summary"] = report->summary;
  // Only where it happened: every other report keeps the form stored records have always had.
  if (report->openrgb_lookup_unanswered) map["openrgb_lookup_unanswered"] = true;
  if (report->openrgb_host_not_found) map["openrgb_host_not_found"] = true;
  if (report->openrgb_port_no_answer) map["openrgb_port_no_answer"] = true;
  if (report->openrgb_host_other_machine) map["openrgb_host_other_machine"] = true;
  if (!report->openrgb_server_elsewhere.empty()) map["openrgb_server_elsewhere"] = report->openrgb_server_elsewhere;
  return map;
}

std::string elevation_parameters(std::vector<std::string> arguments) {
  // The whole argument must match, so "--elevated=1" does not count. A copy that was itself
  // started with the flag does not pile up a second one.
  if (std::find(arguments.begin(), arguments.end(), "--elevated") == arguments.end()) {
    arguments.emplace_back("--elevated");
  }
  std::string text;
  for (const std::string& argument : arguments) {
    if (!text.empty()) text += ' ';
    text += '"' + argument + '"';
  }
  return text;
}

namespace env_doctor {

EnvReport diagnose(OpenRGBServerAccess& openrgb_transport, const EnvFacilities& system) {
  const bool is_admin = _is_admin_windows(system);
  const bool pawnio_installed = _has_pawnio(system);
  const auto executable = openrgb_transport.find_executable();
  const bool exe_found =
      executable && !executable->empty() && openrgb_transport.is_executable_launchable(*executable);
  const PortProbe sdk_port = openrgb_transport.probe_port();
  const bool connected = sdk_port == PortProbe::open && openrgb_transport.connect(false, true);
  return make_report(is_admin, pawnio_installed, exe_found, sdk_port, connected,
                     look_beside_the_host(openrgb_transport, sdk_port));
}

EnvRepairResult repair(OpenRGBServerAccess& openrgb_transport, const EnvFacilities& system) {
  EnvRepairResult result;
  const PortProbe sdk_port = openrgb_transport.probe_port();
  if (sdk_port == PortProbe::no_answer) {
    // Something may be there, hung or behind a firewall: a start would only find the port taken.
    result.errors.push_back("OpenRGB server not started: " + host_and_port(openrgb_transport) +
                            " neither took nor refused the connection in time; a server is started only where "
                            "the port refuses");
  } else if (sdk_port != PortProbe::open) {
    try {
      const HostPlace place = start_where_possible(openrgb_transport, sdk_port);
      if (place != HostPlace::this_machine) {
        result.errors.push_back(not_started_reason(place, openrgb_transport.host()));
      } else if (openrgb_transport.probe_port() == PortProbe::open) {
        result.actions.emplace_back("OpenRGB server started");
      } else if (const auto elsewhere = openrgb_transport.server_elsewhere()) {
        result.errors.push_back("OpenRGB server not started: an OpenRGB server answers on this machine at " +
                                *elsewhere + ":" + std::to_string(openrgb_transport.port()) + ", not at " +
                                openrgb_transport.host() + "; set openrgb.host to " + *elsewhere);
      } else {
        result.errors.emplace_back("OpenRGB server did not start");
      }
    } catch (const std::exception& error) {
      result.errors.push_back(std::string("OpenRGB start error: ") + error.what());
    }
  }
  if (!_is_admin_windows(system)) {
    if (!system.privileges->can_relaunch_elevated()) {
      // Nothing was refused: this system has no such relaunch (Linux).
      result.errors.emplace_back(ADMIN_RELAUNCH_UNAVAILABLE);
    } else {
      result.elevated = _relaunch_as_admin(system);
      if (result.elevated) {
        result.actions.emplace_back("Requested admin relaunch");
      } else {
        result.errors.emplace_back("Admin relaunch denied or failed");
      }
    }
  }
  result.report = diagnose(openrgb_transport, system);
  // A port that took the connection needed no start; what the server there did is the repair's
  // last word on it.
  if (sdk_port == PortProbe::open) {
    if (result.report.openrgb_connected) {
      result.actions.push_back("nothing to start: connected to the OpenRGB server at " +
                               host_and_port(openrgb_transport));
    } else {
      result.errors.push_back("OpenRGB server at " + host_and_port(openrgb_transport) +
                              " takes connections but does not answer; nothing was started or ended");
    }
  }
  return result;
}

bool _is_admin_windows(const EnvFacilities& system) {
  return system.privileges->is_administrator();
}

bool _relaunch_as_admin(const EnvFacilities& system) {
  const std::string executable = current_executable_path();
  // Without a path there is nothing to launch; repair then reports the relaunch as denied or
  // failed.
  if (executable.empty()) return false;
  return system.privileges->relaunch_elevated(executable,
                                              elevation_parameters(current_arguments()));
}

}  // namespace env_doctor
}  // namespace brilvane
