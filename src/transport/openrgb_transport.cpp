// Connection, back-off and server start of the OpenRGB transport.
#include "transport/openrgb_transport.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "platform/process_control.h"
#include "transport/openrgb_server_files.h"
#include "transport/tcp_connection.h"

namespace brilvane {
namespace {

constexpr double PORT_PROBE_TIMEOUT_S = 0.3;
constexpr double CONNECT_POLL_S = 0.1;
constexpr double START_POLL_S = 0.05;
constexpr double CONNECT_BACKOFF_FIRST_S = 0.5;
constexpr double CONNECT_BACKOFF_FACTOR = 1.8;
constexpr double CONNECT_BACKOFF_MAX_S = 5.0;
constexpr double START_BACKOFF_FIRST_S = 1.0;
constexpr double START_BACKOFF_NOT_LAUNCHABLE_S = 3.0;
constexpr double START_BACKOFF_MAX_S = 60.0;

bool swap_rb_from_environment() {
  const char* value = std::getenv("QUORVALE_SWAP_RB");
  return std::string_view(value != nullptr ? value : "0") == "1";
}

std::vector<std::string> server_environment() {
  auto environment = current_environment();
  const bool has_rules = std::any_of(environment.begin(), environment.end(),
                                     [](const std::string& entry) { return entry.starts_with("QT_LOGGING_RULES="); });
  if (!has_rules) environment.emplace_back("QT_LOGGING_RULES=qt.qpa.*=false");
  return environment;
}

}  // namespace

OpenRGBTransport::OpenRGBTransport(OpenRGBTransportOptions options, OpenRGBTransportServices services)
    : host_(std::move(options.host)),
      port_(options.port),
      auto_start_(options.auto_start),
      executable_path_(std::move(options.executable_path)),
      connect_timeout_s_(std::isfinite(options.connect_timeout_s) ? std::max(0.2, options.connect_timeout_s) : 0.2),
      swap_rb_(options.swap_rb.value_or(swap_rb_from_environment())),
      services_(std::move(services)),
      processes_(services_.processes != nullptr ? *services_.processes : system_process_control()) {
  if (!services_.log) services_.log = [](const std::string& line) { std::cerr << line << '\n'; };
}

OpenRGBTransport::~OpenRGBTransport() = default;

bool OpenRGBTransport::connect(bool allow_auto_start, bool force) {
  {
    std::lock_guard lock(mutex_);
    if (client_ && !client_->broken()) return true;
    if (client_) _disconnect_locked();  // the server went away since the last request
    if (!force && services_.clock.now() < next_connect_attempt_ts_) return false;
  }
  if (allow_auto_start && auto_start_ && !_is_port_open()) {
    _try_start_server();
    const double deadline = services_.clock.now() + connect_timeout_s_;
    while (services_.clock.now() < deadline) {
      if (_is_port_open()) break;
      services_.clock.sleep(CONNECT_POLL_S);
    }
  }
  std::unique_ptr<OpenRGBClient> fresh;
  try {
    fresh = std::make_unique<OpenRGBClient>(CLIENT_NAME, host_, port_, services_.sdk_timeouts);
  } catch (...) {
    // Any failure of the attempt only lengthens the back-off below.
  }
  std::lock_guard lock(mutex_);
  if (fresh) {
    if (!client_) client_ = std::move(fresh);  // another thread may have connected meanwhile
    connected_ = true;
    connect_backoff_s_ = 0.0;
    next_connect_attempt_ts_ = 0.0;
    return true;
  }
  if (client_) return true;
  connect_backoff_s_ = connect_backoff_s_ <= 0.0
                           ? CONNECT_BACKOFF_FIRST_S
                           : std::min(CONNECT_BACKOFF_MAX_S, connect_backoff_s_ * CONNECT_BACKOFF_FACTOR);
  next_connect_attempt_ts_ = services_.clock.now() + connect_backoff_s_;
  return false;
}

void OpenRGBTransport::disconnect() {
  std::lock_guard lock(mutex_);
  _disconnect_locked();
}

void OpenRGBTransport::_disconnect_locked() {
  client_.reset();
  connected_ = false;
  prepared_direct_mode_uuids_.clear();
  normalized_zone_devices_.clear();
}

bool OpenRGBTransport::_is_port_open() const { return is_tcp_port_open(host_, port_, PORT_PROBE_TIMEOUT_S); }

void OpenRGBTransport::_try_start_server() {
  {
    std::lock_guard lock(mutex_);
    if (start_in_progress_) return;
    start_in_progress_ = true;
  }
  struct EndOfStart {
    OpenRGBTransport& transport;
    ~EndOfStart() {
      std::lock_guard lock(transport.mutex_);
      transport.start_in_progress_ = false;
    }
  } end_of_start{*this};
  _start_server_once();
}

void OpenRGBTransport::_start_server_once() {
  std::shared_ptr<ChildProcess> running;
  {
    std::lock_guard lock(mutex_);
    if (services_.clock.now() < next_server_start_attempt_ts_) return;
    running = proc_;
  }
  if (running && !running->has_exited()) return;
  const auto exe = _find_executable();
  if (!exe) return;  // no back-off: the next due call searches again
  if (!is_executable_launchable(*exe)) {
    std::lock_guard lock(mutex_);
    _lengthen_start_backoff(START_BACKOFF_NOT_LAUNCHABLE_S);
    return;
  }
  try {
    _launch_and_wait(*exe);
  } catch (...) {
    std::lock_guard lock(mutex_);
    proc_.reset();
    _lengthen_start_backoff(START_BACKOFF_FIRST_S);
  }
  if (_is_port_open()) {
    std::lock_guard lock(mutex_);
    force_restart_attempted_ = false;
  }
}

void OpenRGBTransport::_launch_and_wait(const std::string& exe) {
  const std::filesystem::path program(exe);
  ProcessStartRequest request;
  request.executable = program;
  request.arguments = {"--server", "--server-port", std::to_string(port_)};
  request.working_directory = program.parent_path();
  request.environment = server_environment();
  request.discard_output = true;
  services_.log("[openrgb] starting server: " + program.string());
  std::shared_ptr<ChildProcess> child = processes_.start(request);
  {
    std::lock_guard lock(mutex_);
    proc_ = child;
  }

  const double deadline = services_.clock.now() + connect_timeout_s_;
  bool started = false;
  while (services_.clock.now() < deadline) {
    if (_is_port_open()) {
      started = true;
      break;
    }
    if (child->has_exited()) break;
    services_.clock.sleep(START_POLL_S);
  }

  std::unique_lock lock(mutex_);
  if (started) {
    server_start_backoff_s_ = 0.0;
    next_server_start_attempt_ts_ = 0.0;
    return;
  }
  if (!force_restart_attempted_) {
    force_restart_attempted_ = true;
    lock.unlock();
    _kill_openrgb_processes();
    lock.lock();
    proc_.reset();
    lock.unlock();
    _start_server_once();
    return;
  }
  // The handle stays: while that process runs, later starts return at once.
  _lengthen_start_backoff(START_BACKOFF_FIRST_S);
}

void OpenRGBTransport::_lengthen_start_backoff(double first_step) {
  server_start_backoff_s_ =
      server_start_backoff_s_ <= 0.0 ? first_step : std::min(START_BACKOFF_MAX_S, server_start_backoff_s_ * 2.0);
  next_server_start_attempt_ts_ = services_.clock.now() + server_start_backoff_s_;
}

void OpenRGBTransport::_kill_openrgb_processes() {
  try {
    const unsigned me = processes_.current_user_id();
    const int own_pid = static_cast<int>(::getpid());
    for (const auto& process : processes_.list_processes()) {
      if (process.uid != me || process.pid == own_pid) continue;
      if (is_openrgb_server_name(process.executable_name) || is_openrgb_server_name(process.command_name)) {
        processes_.end_process(process.pid);
      }
    }
  } catch (...) {
    // Best effort: a process table that cannot be read ends nothing.
  }
}

std::optional<std::string> OpenRGBTransport::_find_executable() const {
  const auto found = find_openrgb_server(executable_path_, services_.app_base_dir);
  if (!found) return std::nullopt;
  return found->string();
}

bool OpenRGBTransport::is_executable_launchable(const std::optional<std::string>& exe_path) {
  {
    std::lock_guard lock(mutex_);
    last_launchability_reason_.clear();
  }
  const auto exe = exe_path && !exe_path->empty() ? exe_path : _find_executable();
  const std::string reason = exe ? openrgb_launch_problem(*exe) : OPENRGB_EXE_NOT_FOUND;
  std::lock_guard lock(mutex_);
  last_launchability_reason_ = reason;
  return reason.empty();
}

std::string OpenRGBTransport::last_launchability_reason() const {
  std::lock_guard lock(mutex_);
  return last_launchability_reason_;
}

OpenRGBTransport::BackoffState OpenRGBTransport::backoff_state() const {
  std::lock_guard lock(mutex_);
  return {connect_backoff_s_, next_connect_attempt_ts_, server_start_backoff_s_, next_server_start_attempt_ts_,
          force_restart_attempted_};
}

}  // namespace brilvane
