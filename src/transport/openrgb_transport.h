#pragma once
// The application's one client of the local OpenRGB server: connects with a capped back-off,
// starts the server program when its port is closed (with one forced restart per failure series
// and a back-off of its own), lists the server's devices as Device records, sizes empty addressable
// zones, puts devices into direct mode once and sends one colour per LED.
//
// Threads: the GUI thread (scan, power on and off, environment repair), the output-loop thread
// (send, rediscovery) and the environment-check worker may call at the same time. One mutex guards
// the client, the caches and the back-off state; waits for the server (its start, its port, the
// pause between discovery attempts) run outside it, and only one server start runs at a time.
// Every operation blocks its caller; `connect` that has to start the server can take about 27 s
// with the defaults. Failures are results: nothing here throws to its caller.
//
// The server process is never ended by dropping the connection or by destroying the transport;
// only the forced restart ends the current user's server processes.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/device.h"
#include "models/frames.h"
#include "transport/openrgb_client.h"
#include "transport/openrgb_options.h"

namespace brilvane {

class ChildProcess;

class OpenRGBTransport {
 public:
  static constexpr const char* CLIENT_NAME = "Quorvale";

  explicit OpenRGBTransport(OpenRGBTransportOptions options = {}, OpenRGBTransportServices services = {});
  ~OpenRGBTransport();
  OpenRGBTransport(const OpenRGBTransport&) = delete;
  OpenRGBTransport& operator=(const OpenRGBTransport&) = delete;

  // The stored settings. connect_timeout_s is at least 0.2; swap_rb is resolved at construction.
  const std::string& host() const { return host_; }
  int port() const { return port_; }
  bool auto_start() const { return auto_start_; }
  const std::optional<std::string>& executable_path() const { return executable_path_; }
  double connect_timeout_s() const { return connect_timeout_s_; }
  bool swap_rb() const { return swap_rb_; }

  // True when a connection exists on return. `force` skips the back-off window; with
  // `allow_auto_start` false the server is neither started nor waited for.
  bool connect(bool allow_auto_start = true, bool force = false);
  // Drops the connection and forgets which devices were prepared (direct mode, zone sizes).
  void disconnect();
  // True exactly while a client connection is held. Lock-free; any thread.
  bool _connected() const { return connected_.load(); }

  // Whether host:port accepts a TCP connection within 0.3 s.
  bool _is_port_open() const;
  // Starts the server when that is due and possible; returns once it listens or the attempt was
  // given up. Returns at once while another thread is starting it.
  void _try_start_server();
  // Ends every server process of the current user.
  void _kill_openrgb_processes();
  // The server program to start (see openrgb_server_files.h), or none.
  std::optional<std::string> _find_executable() const;
  // True when the program (found by _find_executable when `exe_path` is empty) can be started;
  // records the reason code read by last_launchability_reason().
  bool is_executable_launchable(const std::optional<std::string>& exe_path = std::nullopt);
  std::string last_launchability_reason() const;

  // One Device per server controller in server order; empty when no connection can be made.
  std::vector<Device> discover_devices();
  // Lights one device ("openrgb-<id>") with one frame: cut to the device's LED count, shorter
  // frames padded with their last colour, split over the zones in order. False on any failure;
  // an I/O or protocol error also drops the connection.
  bool send(std::string_view device_uuid, const LedFrame& frame);

  // Back-off state, for diagnosis and tests.
  struct BackoffState {
    double connect_backoff_s = 0.0;
    double next_connect_attempt_ts = 0.0;
    double server_start_backoff_s = 0.0;
    double next_server_start_attempt_ts = 0.0;
    bool force_restart_attempted = false;
  };
  BackoffState backoff_state() const;

 private:
  void _start_server_once();
  void _launch_and_wait(const std::string& exe);
  void _lengthen_start_backoff(double first_step);
  void _disconnect_locked();
  bool _normalize_zone_sizes(size_t position);
  bool _ensure_direct_mode(const std::string& device_uuid, size_t position);
  bool _send_multizone(size_t position, std::span<const Rgb> rows);
  std::optional<size_t> _device_position(const std::string& device_uuid);

  const std::string host_;
  const int port_;
  const bool auto_start_;
  const std::optional<std::string> executable_path_;
  const double connect_timeout_s_;
  const bool swap_rb_;
  OpenRGBTransportServices services_;
  ProcessControl& processes_;

  mutable std::mutex mutex_;
  std::atomic<bool> connected_{false};
  // Guarded by mutex_:
  std::unique_ptr<OpenRGBClient> client_;
  std::map<std::string, size_t> device_index_by_uuid_;
  std::set<std::string> prepared_direct_mode_uuids_;
  std::set<uint32_t> normalized_zone_devices_;
  std::string last_launchability_reason_;
  double next_connect_attempt_ts_ = 0.0;
  double connect_backoff_s_ = 0.0;
  double next_server_start_attempt_ts_ = 0.0;
  double server_start_backoff_s_ = 0.0;
  bool force_restart_attempted_ = false;
  bool start_in_progress_ = false;
  // Written only by the one thread that runs a start (start_in_progress_), read under mutex_.
  std::shared_ptr<ChildProcess> proc_;
};

}  // namespace brilvane
