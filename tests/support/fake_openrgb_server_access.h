#pragma once
// A scripted OpenRGB server access for the environment doctor: answers from its fields and records
// every call in order.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "utils/openrgb_server_access.h"

namespace brilvane::testing {

class FakeOpenRGBServerAccess : public OpenRGBServerAccess {
 public:
  std::string host_name = "127.0.0.1";
  int port_number = 6742;
  HostPlace place = HostPlace::this_machine;  // where host_place and try_start_server find the host
  std::optional<std::string> executable;
  bool launchable = true;
  bool port_open = false;
  bool lookup_unanswered = false;           // a closed port is a host name the name server did not answer for
  bool host_not_found = false;              // a closed port is a host name that has no address
  bool no_answer = false;                   // a closed port neither took nor refused the connection
  std::optional<std::string> elsewhere;     // where server_elsewhere finds a server (this machine only)
  bool connects = true;
  bool start_opens_port = false;            // try_start_server makes the port answer
  std::optional<std::string> start_error;   // try_start_server throws this
  std::optional<std::string> search_error;  // find_executable throws this
  std::vector<std::string> calls;

  std::string host() const override { return host_name; }
  int port() const override { return port_number; }
  std::optional<std::string> find_executable() override {
    calls.push_back("find_executable");
    if (search_error) throw std::runtime_error(*search_error);
    return executable;
  }
  bool is_executable_launchable(const std::string& exe_path) override {
    calls.push_back("is_executable_launchable " + exe_path);
    return launchable;
  }
  PortProbe probe_port() override {
    calls.push_back("probe_port");
    if (port_open) return PortProbe::open;
    if (lookup_unanswered) return PortProbe::lookup_unanswered;
    if (no_answer) return PortProbe::no_answer;
    return host_not_found ? PortProbe::name_not_found : PortProbe::closed;
  }
  HostPlace host_place() override {
    calls.push_back("host_place");
    return place;
  }
  std::optional<std::string> server_elsewhere() override {
    calls.push_back("server_elsewhere");
    return place == HostPlace::this_machine ? elsewhere : std::nullopt;
  }
  bool connect(bool allow_auto_start, bool force) override {
    calls.push_back(std::string("connect ") + (allow_auto_start ? "auto" : "no-auto") +
                    (force ? " force" : ""));
    return connects;
  }
  HostPlace try_start_server() override {
    calls.push_back("try_start_server");
    if (start_error) throw std::runtime_error(*start_error);
    if (start_opens_port && place == HostPlace::this_machine) port_open = true;
    return place;
  }
};

}  // namespace brilvane::testing
