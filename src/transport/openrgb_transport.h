#pragma once
// The application's one client of the local OpenRGB server: connects with a capped back-off,
// starts the server program when its port is closed (with one forced restart per failure series
// and a back-off of its own), lists the server's devices as Device records, sizes empty addressable
// zones, puts devices into direct mode once and sends one colour per LED.
//
// Threads: the GUI thread (scan, power on and off, environment repair), the OpenRGB sender's
// thread (send, the search for the server), the look while the output is off (checks, the owed
// blackout) and the environment-check worker may call at the same time. One mutex guards
// the client, the caches and the back-off state; waits for the server (its start, its port, the
// pause between discovery attempts) run outside it. One connection attempt (with its server start)
// runs at a time; a caller that finds one under way waits for it.
//
// The transport owns one thread of its own, started on first need: `send` never connects. While
// no connection exists it asks that thread to connect (and to start the server when that is
// allowed and due) and returns false at once, so the output loop never waits for the server.
// `connect` and `discover_devices` block their caller; a discovery is bounded as a whole
// (OpenRGBClientTimeouts::discovery_s, the server start and the host name's lookups included).
// Every wait of the transport, a send's and a lookup's included, ends early once the services'
// `interrupted` test says so (a send cut short drops the connection). Failures are results:
// nothing here throws to its caller.
//
// Reports: a connection or discovery that fails writes one line through the services' log (again
// only when the reason changes or after a success), naming the address and the reason; so do a
// refused server program and a device whose LEDs cannot all be driven.
//
// A server is started, and server processes ended, only where the host is this machine, its
// address is known (host_place_lookup.h) and its port refused: a server started here is reached
// through no other host, and it listens at the host's address ("--server-host"). Nothing is
// started or ended while an OpenRGB SDK server answers on the port at another of this machine's
// addresses (the user's own, listening elsewhere than the settings say): the report line names
// that address instead. The server process is never ended by dropping the connection or by
// destroying the transport; only the forced restart ends processes, only those running the very
// program it starts, and only where no server answers on the port on this machine.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "models/device.h"
#include "models/frames.h"
#include "transport/openrgb_client.h"
#include "transport/openrgb_options.h"
#include "utils/host_place.h"
#include "utils/port_probe.h"

namespace brilvane {

class ChildProcess;

class OpenRGBTransport {
 public:
  static constexpr const char* CLIENT_NAME = "Brilvane";

  explicit OpenRGBTransport(OpenRGBTransportOptions options = {}, OpenRGBTransportServices services = {});
  // Ends the transport's own thread; a connection attempt under way gives up within about 0.1 s.
  ~OpenRGBTransport();
  OpenRGBTransport(const OpenRGBTransport&) = delete;
  OpenRGBTransport& operator=(const OpenRGBTransport&) = delete;

  // The stored settings. connect_timeout_s is at least 0.2; swap_rb is resolved at construction.
  // host() and port() are the address in use (see set_address); any thread.
  std::string host() const;
  int port() const;
  bool auto_start() const { return auto_start_; }
  const std::optional<std::string>& executable_path() const { return executable_path_; }
  double connect_timeout_s() const { return connect_timeout_s_; }
  bool swap_rb() const { return swap_rb_; }

  // Points the transport at the server at `host`:`port` (the user corrected the settings while the
  // program runs); false when it points there already, or is about to. The address changes between
  // operations, never inside one: at once where none runs, else as the connection attempt, server
  // start or discovery under way ends (which then lists nothing), or at the next operation. Then the
  // connection to the server before is dropped (a blackout owed to it still goes out on it, see
  // queue_frame), both back-offs start afresh, and the next connection attempt goes to the new
  // address. Never waits for an operation under way. Any thread.
  bool set_address(std::string host, int port);

  // True when a connection exists on return. `force` skips the back-off window; with
  // `allow_auto_start` false the server is neither started nor waited for; nor is it for a port
  // that did not refuse (it gave no answer, or its host could not be looked up), nor for a host
  // that is not this machine. The port is waited for only after a server was actually started.
  // Blocks its caller.
  bool connect(bool allow_auto_start = true, bool force = false);
  // The same within `limit`: every wait of it (for an attempt under way on another thread, the
  // server start, the port, the host name's lookup) ends at the limit's deadline or cancel test,
  // without a connection then.
  bool connect(bool allow_auto_start, bool force, const OpenRGBWaitLimit& limit);
  // Asks the transport's own thread for one unforced connect (server start allowed); returns at
  // once. Requests made while one is pending merge.
  void request_connect();
  // Drops the connection and forgets which devices were prepared (direct mode, zone sizes). A link
  // that can still be written to is kept aside for queue_frame until the next connection: a
  // blackout owed to what was sent on it follows that, in order, on the link itself.
  void disconnect();
  // True exactly while a client connection is held. Lock-free; any thread.
  bool _connected() const { return connected_.load(); }
  // Waits at most `seconds` for a connection attempt under way on another thread to end, then
  // tells whether a usable connection exists. Starts nothing and waits for no server itself.
  bool connected_after_attempt(double seconds);

  // Whether host:port accepts a TCP connection within 0.3 s once the host is looked up. A host
  // name's lookup runs on a thread of its own, and the wait for it ends at `limit` (its deadline or
  // its cancel test) or once the transport is interrupted: lookup_unanswered then, as when the
  // name server does not answer; a name with no address gives name_not_found.
  PortProbe _probe_port(const OpenRGBWaitLimit& limit = {}) const;
  // True when _probe_port finds the port open.
  bool _is_port_open(const OpenRGBWaitLimit& limit = {}) const;
  // The bound of a discovery that begins now, for the work that belongs to it.
  OpenRGBWaitLimit discovery_limit() const;
  // Where the host stands (this machine, another, or not known), looked up within `limit` or until
  // the transport is interrupted.
  HostPlace _host_place(const OpenRGBWaitLimit& limit = {}) const;
  // An address of this machine other than the host's own where an OpenRGB SDK server answers on
  // the port (openrgb_server_search.h), asked within `limit` or until the transport is
  // interrupted; none when none answers, or the host is not known to be this machine.
  std::optional<std::string> _server_elsewhere(const OpenRGBWaitLimit& limit = {}) const;
  // Starts the server when that is due and possible, and only where the host is this machine and
  // no server answers elsewhere on it (_server_elsewhere, asked only when a start is due: a
  // server found there uses the start up and backs it off); returns once it listens or the
  // attempt was given up, with where the host was found to stand (nothing is started unless that
  // is this_machine). Returns at once while another thread is starting it.
  HostPlace _try_start_server();
  // From now on at most `count` server programs are started (a forced restart belongs to the start
  // it repeats), until the next call. Before the first call the starts are not counted.
  void set_server_starts_left(int count);
  // True while a server program this transport started is being waited for (its port is not open
  // yet). Lock-free; any thread.
  bool awaiting_started_server() const { return awaiting_started_server_.load(); }
  // Ends the processes of the current user that run `exe` (the program this transport starts).
  void _kill_openrgb_processes(const std::filesystem::path& exe);
  // The server program to start (see openrgb_server_files.h), or none.
  std::optional<std::string> _find_executable() const;
  // True when the program (found by _find_executable when `exe_path` is empty) can be started;
  // records the reason code read by last_launchability_reason().
  bool is_executable_launchable(const std::optional<std::string>& exe_path = std::nullopt);
  std::string last_launchability_reason() const;

  // One Device per server controller in server order; empty when no connection can be made within
  // the discovery's bounds.
  std::vector<Device> discover_devices();
  // Lights one device ("openrgb-<id>") with one frame: cut to the device's LED count, shorter
  // frames padded with their last colour, split over the zones in order. False on any failure;
  // an I/O or protocol error also drops the connection. Never connects: without a connection it
  // asks for one (request_connect) and returns false at once.
  bool send(std::string_view device_uuid, const LedFrame& frame);
  // A last frame for the end of the output (its blackout): as send, but never connects nor asks
  // for a connection. Where the connection was dropped because a wait for an answer was cut short
  // (a server that hangs) or it was left (disconnect), and no new one was made since, the frame is
  // still written onto it, to a device prepared there, for as long as every request went out
  // whole: the hung server's socket takes it, and the server shows it once it reads on, after
  // what the link held before. True when the frame was written whole.
  bool queue_frame(std::string_view device_uuid, const LedFrame& frame);

  // A point in the requests written on the connection as it stands: once the server has answered
  // a probe sent after it, it has read all of them.
  struct RequestMark {
    uint64_t connection = 0;
    uint64_t probe = 0;
  };
  // The point the connection has reached; none without a connection.
  std::optional<RequestMark> mark() const;
  // True once the server has answered, on the connection `mark` belongs to, a probe sent after it.
  bool read_past(const RequestMark& mark) const;

  // Checks, without waiting, that the server still takes requests: picks up the answer to the
  // probe under way and, once it has come, sends the next one (at most every PROBE_PERIOD_S), so
  // one is nearly always under way. Never connects; returns at once while another thread uses
  // the connection. Any thread (the OpenRGB sender's upkeep, the look while the output is off).
  void check_responsive();
  // Waits at most `seconds` for the answer to the probe under way and takes it: for the end of a
  // run and the looks while the output is off, between which nothing checks the server, so a
  // probe left unanswered keeps it silent. Returns at once while another thread uses the
  // connection.
  void await_probe_answer(double seconds);
  // How long the server has shown no sign of taking requests: while a probe waits for its answer,
  // the time since the last answered probe was sent, at most a probe period more than the
  // waiting probe's age; at least as long as it took nothing (note_nothing_taken_for); 0
  // otherwise, and without a connection. A link that drops clears _connected() first, so a
  // reader that asks this before _connected() never finds a dropped link connected and not
  // silent. Lock-free; any thread.
  double silent_for_s() const;
  // The server took nothing for `seconds` (frames waited that long to be written to it): it counts
  // as silent for that long and on, until it answers a probe or the connection changes.
  // Lock-free; any thread.
  void note_nothing_taken_for(double seconds);
  static constexpr double PROBE_PERIOD_S = 0.25;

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
  // How long a blocking operation may still wait, on the services' clock, and whether it must end
  // now (the transport closes, or the services' interrupt test fired).
  // True once every wait must end: the transport closes, or the services' interrupt test fired.
  bool interrupted() const;
  struct WaitBudget {
    double deadline_ts;  // infinity: no bound of its own
    const OpenRGBTransport* transport;
    std::function<bool()> also_cancelled = {};  // a caller's own cancel test, or none
    bool cancelled() const;
    bool over() const;  // cancelled, or the deadline has passed
    // Sleeps `seconds`, cut to the deadline; false when the budget is over afterwards.
    bool pause(double seconds) const;
    OpenRGBWaitLimit client_limit() const;
  };
  WaitBudget unbounded() const;
  // The budget of a discovery that begins now: OpenRGBClientTimeouts::discovery_s.
  WaitBudget discovery_budget() const;

  // What a server start came to.
  enum class StartOutcome {
    not_tried,   // not due, one of ours still runs, or another thread is starting one
    elsewhere,   // the host is not known to be this machine: nothing is started for it
    answered,    // a server answers at another of this machine's addresses: nothing is started
    no_program,  // no server program was found
    refused,     // the program may not be started, or starting it failed
    launched,    // a server was started (the forced restart included)
  };
  struct StartResult {
    StartOutcome outcome = StartOutcome::not_tried;
    HostPlace place = HostPlace::lookup_failed;  // where the host stands
    // Where on this machine a server answers instead, when one was found to; empty: none.
    std::string server_elsewhere;
  };
  // The start in the making: the addresses the host stands for (the server is told to listen at
  // the first), and what the start has found so far.
  struct StartPlan {
    std::vector<ResolvedAddress> host_addresses;
    StartResult& result;
  };
  bool connect_within(bool allow_auto_start, bool force, const WaitBudget& budget);
  // `probe` is what the look at the port found before (none: it was not looked at); `start` what
  // a start came to.
  bool attempt_connection(std::optional<PortProbe> probe, const StartResult& start, const WaitBudget& budget);
  // Nothing is started unless the host is this machine and no server answers elsewhere on it.
  StartResult start_server(const WaitBudget& budget);
  // `restart`: the forced restart of a start that failed, which uses no start of its own.
  StartOutcome start_server_once(const WaitBudget& budget, StartPlan& plan, bool restart = false);
  // Sets `launched` once a process was started (also when an error follows).
  void launch_and_wait(const std::string& exe, const WaitBudget& budget, StartPlan& plan, bool& launched);
  // _server_elsewhere for a host that stands for `host_addresses`, asked while `cancelled` lets it.
  std::optional<std::string> server_elsewhere(const CancelCheck& cancelled,
                                              const std::vector<ResolvedAddress>& host_addresses) const;
  void _lengthen_start_backoff(double first_step);
  // Makes the address asked for by set_address the one in use, unless a connection attempt or a
  // server start runs; true when that changed it. Caller holds mutex_.
  bool _take_asked_address_locked();
  void _disconnect_locked();
  // Drops the client (after an error, found broken, or asked to); one that can still be written
  // to is kept aside for queue_frame until the next connection.
  void _drop_client_locked();
  // Takes the probe's answer once it has come within `wait_s` (or a request's read passed it).
  void take_probe_answer_locked(double wait_s);
  void connector_loop();
  // Writes `line` unless it is what `last_line` (a field below) holds, which it becomes.
  void report_once(std::string& last_line, const std::string& line);
  // The address in use, and as "host:port".
  struct Address {
    std::string host;
    int port = 0;
    bool operator==(const Address&) const = default;
  };
  Address address_in_use() const;
  std::string address() const;
  // The client's controllers as Devices, recording their positions; `notes` receives a line for
  // each device whose LEDs cannot all be driven.
  std::vector<Device> map_devices_locked(std::vector<std::string>& notes);
  bool _normalize_zone_sizes(size_t position);
  bool _ensure_direct_mode(const std::string& device_uuid, size_t position);
  // Prepares the device (zone sizes, direct mode) and writes the frame to it; false when the
  // device is not there or cannot take per-LED colours. Throws on I/O and protocol errors.
  bool send_locked(const std::string& device_uuid, const LedFrame& frame);
  // Writes the frame, cut to the device's LED count, to the device at `position` of `client`:
  // over its zones, or whole. False when the device has no LEDs.
  bool write_frame(OpenRGBClient& client, size_t position, const LedFrame& frame);
  bool _send_multizone(OpenRGBClient& client, size_t position, std::span<const Rgb> rows);
  std::optional<size_t> _device_position(const OpenRGBClient& client, const std::string& device_uuid);

  // The address in use, and one asked for meanwhile (set_address). The one in use changes only
  // under mutex_ too, and only while no connection attempt or server start runs, so each of them
  // works with one address throughout.
  mutable std::mutex address_mutex_;
  Address address_;                     // guarded by address_mutex_
  std::optional<Address> asked_address_;  // guarded by address_mutex_
  std::atomic<bool> address_asked_{false};
  const bool auto_start_;
  const std::optional<std::string> executable_path_;
  const double connect_timeout_s_;
  const bool swap_rb_;
  OpenRGBTransportServices services_;
  ProcessControl& processes_;

  mutable std::mutex mutex_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> awaiting_started_server_{false};
  // When the probe now waiting was sent (services' clock), -1: none waits; when the last answered
  // one was sent; and when the last one was sent. Written under mutex_.
  std::atomic<double> probe_sent_ts_{-1.0};
  std::atomic<double> answered_ts_{0.0};
  double last_probe_ts_ = -1.0;
  // Since when the server took nothing (note_nothing_taken_for), -1: not known to.
  std::atomic<double> taken_nothing_since_ts_{-1.0};
  // Guarded by mutex_:
  std::unique_ptr<OpenRGBClient> client_;
  // A connection dropped while every request had gone out whole (a wait for an answer cut short,
  // or disconnect()), kept for queue_frame, and the devices prepared on it.
  std::unique_ptr<OpenRGBClient> parked_client_;
  std::set<std::string> parked_prepared_uuids_;
  // Counted from 1: the connections made, the probes sent, and the last probe answered.
  uint64_t connection_serial_ = 0;
  uint64_t probes_sent_ = 0;
  uint64_t answered_probe_ = 0;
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
  std::optional<int> server_starts_left_;  // none: not counted
  std::string last_problem_;  // the last connection or discovery problem reported; cleared on success
  std::string last_refusal_;  // the last refused server program reported
  // Where the last due start found a server answering elsewhere on this machine; cleared by a
  // start that found none and by a connection.
  std::string last_server_elsewhere_;
  // Written only by the one thread that runs a start (start_in_progress_), read under mutex_.
  std::shared_ptr<ChildProcess> proc_;

  // One connection attempt at a time: set while one runs (guarded by mutex_), signalled when it ends.
  bool attempt_in_progress_ = false;
  std::condition_variable attempt_done_;

  // The transport's own thread and its one pending request.
  std::mutex connector_mutex_;
  std::condition_variable connector_wake_;
  bool connect_wanted_ = false;        // guarded by connector_mutex_
  std::atomic<bool> closing_{false};   // set under connector_mutex_; read anywhere
  std::thread connector_;              // started on the first request, joined by the destructor
};

}  // namespace brilvane
