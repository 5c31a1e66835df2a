#pragma once
// The least the environment doctor needs of the OpenRGB transport: find and vet the server
// executable, probe the SDK port, tell where the host stands and where else on this machine a
// server answers, connect, and start the server where the host is this machine. The program's
// OpenRGB transport implements it; tests use a fake. Called on the doctor's calling thread.
#include <optional>
#include <string>
#include <utility>

#include "utils/host_place.h"
#include "utils/port_probe.h"

namespace brilvane {

class OpenRGBServerAccess {
 public:
  virtual ~OpenRGBServerAccess() = default;

  // The host and the port the server is looked for at, as the settings give them.
  virtual std::string host() const = 0;
  virtual int port() const = 0;

  // Full path of the server executable, or none. Errors of the folder search are thrown.
  virtual std::optional<std::string> find_executable() = 0;

  // True when `exe_path` exists and every run-time library it needs is found.
  virtual bool is_executable_launchable(const std::string& exe_path) = 0;

  // Whether the SDK port accepts a TCP connection within a short time (the host name looked up
  // first). Never throws.
  virtual PortProbe probe_port() = 0;

  // True when a client connection exists (already, or made now). `allow_auto_start` false never
  // starts the server; `force` true ignores the reconnect back-off.
  virtual bool connect(bool allow_auto_start, bool force) = 0;

  // Where the host stands (this machine, another, or not known). Never throws.
  virtual HostPlace host_place() = 0;

  // An address of this machine other than the host's own where an OpenRGB SDK server answers on
  // the port; none when none does, or the host is not this machine. Never throws.
  virtual std::optional<std::string> server_elsewhere() = 0;

  // Where the host stands; only where that is this machine and no server answers elsewhere on
  // it, starts the server executable and waits for its port. Errors other than a failed process
  // start are thrown.
  virtual HostPlace try_start_server() = 0;
};

// Adapts an OpenRGB transport with the transport's own operation names (`host`, `port`,
// `_find_executable`, `is_executable_launchable`, `_probe_port`, `connect`, `_host_place`,
// `_server_elsewhere`, `_try_start_server`) to this interface.
// A template so that this layer needs no transport header; borrows the transport.
//
// A host name whose lookup never ends must not hold the caller up: with a bound (the transport's
// `discovery_limit()`, a search's own), the looks at the port and the host and the connection all
// end within it; without one, each look ends within a search's bound of its own, and the
// connection waits as the transport's plain `connect` does.
template <typename Transport>
class OpenRGBServerAccessFor final : public OpenRGBServerAccess {
 public:
  using Limit = decltype(std::declval<const Transport&>().discovery_limit());

  explicit OpenRGBServerAccessFor(Transport& transport) : transport_(transport) {}
  OpenRGBServerAccessFor(Transport& transport, Limit bound) : transport_(transport), bound_(std::move(bound)) {}

  std::string host() const override { return transport_.host(); }
  int port() const override { return transport_.port(); }
  std::optional<std::string> find_executable() override { return transport_._find_executable(); }
  bool is_executable_launchable(const std::string& exe_path) override {
    return transport_.is_executable_launchable(exe_path);
  }
  PortProbe probe_port() override { return transport_._probe_port(limit()); }
  bool connect(bool allow_auto_start, bool force) override {
    return bound_ ? transport_.connect(allow_auto_start, force, *bound_) : transport_.connect(allow_auto_start, force);
  }
  HostPlace host_place() override { return transport_._host_place(limit()); }
  std::optional<std::string> server_elsewhere() override { return transport_._server_elsewhere(limit()); }
  HostPlace try_start_server() override { return transport_._try_start_server(); }

 private:
  Limit limit() const { return bound_ ? *bound_ : transport_.discovery_limit(); }

  Transport& transport_;
  std::optional<Limit> bound_;
};

}  // namespace brilvane
