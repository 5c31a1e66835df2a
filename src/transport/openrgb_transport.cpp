// Connection, back-off, the transport's own connecting thread and the server start of the OpenRGB
// transport.
#include "transport/openrgb_transport.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "platform/process_control.h"
#include "transport/host_place_lookup.h"
#include "transport/openrgb_server_files.h"
#include "transport/openrgb_server_search.h"
#include "transport/tcp_connection.h"
#include "utils/product_env.h"

namespace brilvane {
namespace {

constexpr double PORT_PROBE_TIMEOUT_S = 0.3;
constexpr double CONNECT_POLL_S = 0.1;
constexpr double START_POLL_S = 0.05;
// Waits after failed connects grow from 0.5 s by a factor of 1.8: 0.5, 0.9, 1.62, about 2.92, then
// 5.0, since the next product, about 5.25, passes the cap. A success sets the wait back to 0.
constexpr double CONNECT_BACKOFF_FIRST_S = 0.5;
constexpr double CONNECT_BACKOFF_FACTOR = 1.8;
constexpr double CONNECT_BACKOFF_MAX_S = 5.0;
// This first step counts only when no start back-off is running; a later failure doubles the
// current one whichever kind it is, up to 60 s.
constexpr double START_BACKOFF_FIRST_S = 1.0;
constexpr double START_BACKOFF_NOT_LAUNCHABLE_S = 3.0;
constexpr double START_BACKOFF_MAX_S = 60.0;
// How often a caller waiting for another thread's connection attempt checks its own bounds.
constexpr std::chrono::milliseconds ATTEMPT_WAIT_POLL{50};

// The exact text "1" turns the swap on; an unset variable, "true" or "yes" leaves it off.
bool swap_rb_from_environment() {
  return product_env("SWAP_RB").value_or("0") == "1";
}

std::vector<std::string> server_environment() {
  auto environment = current_environment();
  const bool has_rules = std::any_of(environment.begin(), environment.end(),
                                     [](const std::string& entry) { return entry.starts_with("QT_LOGGING_RULES="); });
  // Quiets Qt's platform plugin messages in the child. An entry the user already has for this
  // variable is left as it is, even if it holds other rules.
  if (!has_rules) environment.emplace_back("QT_LOGGING_RULES=qt.qpa.*=false");
  return environment;
}

// Clears a busy flag (guarded by `mutex`) when the work it marks ends, however it ends, runs
// `then` under the mutex, and wakes whoever waits for that.
class ClearOnExit {
 public:
  ClearOnExit(std::mutex& mutex, bool& flag, std::condition_variable* done = nullptr, std::function<void()> then = {})
      : mutex_(mutex), flag_(flag), done_(done), then_(std::move(then)) {}
  ~ClearOnExit() {
    {
      std::lock_guard lock(mutex_);
      flag_ = false;
      if (then_) then_();
    }
    if (done_ != nullptr) done_->notify_all();
  }
  ClearOnExit(const ClearOnExit&) = delete;
  ClearOnExit& operator=(const ClearOnExit&) = delete;

 private:
  std::mutex& mutex_;
  bool& flag_;
  std::condition_variable* done_;
  std::function<void()> then_;
};

// canonical() needs an existing file, so a path that is gone or cannot be read falls back to its
// absolute form, tidied as text with links left unresolved.
std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code error;
  const auto canonical = std::filesystem::canonical(path, error);
  return error ? std::filesystem::absolute(path, error).lexically_normal() : canonical;
}

}  // namespace

OpenRGBTransport::OpenRGBTransport(OpenRGBTransportOptions options, OpenRGBTransportServices services)
    : address_{std::move(options.host), options.port},
      auto_start_(options.auto_start),
      executable_path_(std::move(options.executable_path)),
      connect_timeout_s_(std::isfinite(options.connect_timeout_s) ? std::max(0.2, options.connect_timeout_s) : 0.2),
      swap_rb_(options.swap_rb.value_or(swap_rb_from_environment())),
      services_(std::move(services)),
      processes_(services_.processes != nullptr ? *services_.processes : system_process_control()) {
  if (!services_.log) services_.log = [](const std::string& line) { std::cerr << line << '\n'; };
}

OpenRGBTransport::~OpenRGBTransport() {
  {
    // The flag is set under the mutex the connector thread tests it with, so the wake-up cannot
    // fall between its test and its sleep. The same lock makes request_connect either start its
    // thread before this point or see the flag and start none.
    std::lock_guard lock(connector_mutex_);
    closing_ = true;
  }
  connector_wake_.notify_all();
  // Joined without the mutex held, because connector_loop has to take it again before it can
  // leave.
  if (connector_.joinable()) connector_.join();
}

// --- bounds of blocking work ---

bool OpenRGBTransport::interrupted() const {
  return closing_.load() || (services_.interrupted && services_.interrupted());
}

bool OpenRGBTransport::WaitBudget::cancelled() const {
  return transport->interrupted() || (also_cancelled && also_cancelled());
}

bool OpenRGBTransport::WaitBudget::over() const {
  return cancelled() || transport->services_.clock.now() >= deadline_ts;
}

bool OpenRGBTransport::WaitBudget::pause(double seconds) const {
  // Example: asked for 0.05 s with 0.02 s left, it sleeps 0.02 s and returns false, the deadline
  // being reached. A budget already over does not sleep.
  if (over()) return false;
  transport->services_.clock.sleep(std::min(seconds, deadline_ts - transport->services_.clock.now()));
  return !over();
}

OpenRGBWaitLimit OpenRGBTransport::WaitBudget::client_limit() const {
  OpenRGBWaitLimit limit;
  // The deadline is on the services' clock while the client counts on steady_clock, so the time
  // left is carried over, not the timestamp. An infinite rest sets no deadline, since it cannot be
  // converted to clock ticks.
  const double left = deadline_ts - transport->services_.clock.now();
  if (std::isfinite(left)) {
    limit.deadline = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(std::max(0.0, left)));
  }
  // The test owns a copy of the budget and so may outlive the caller's, but it holds a plain
  // pointer to the transport and must not outlive that.
  limit.cancelled = [budget = *this] { return budget.cancelled(); };
  return limit;
}

OpenRGBTransport::WaitBudget OpenRGBTransport::unbounded() const {
  return WaitBudget{std::numeric_limits<double>::infinity(), this};
}

OpenRGBTransport::WaitBudget OpenRGBTransport::discovery_budget() const {
  return WaitBudget{services_.clock.now() + services_.sdk_timeouts.discovery_s, this};
}

// --- connection ---

bool OpenRGBTransport::connect(bool allow_auto_start, bool force) {
  return connect_within(allow_auto_start, force, unbounded());
}

bool OpenRGBTransport::connect(bool allow_auto_start, bool force, const OpenRGBWaitLimit& limit) {
  WaitBudget budget = unbounded();
  // The reverse of client_limit: the steady_clock deadline becomes time left, then a point on the
  // services' clock. A deadline already past gives a budget that is over at once, though a
  // connection that already exists is still reported as true.
  if (limit.deadline) {
    const std::chrono::duration<double> left = *limit.deadline - std::chrono::steady_clock::now();
    budget.deadline_ts = services_.clock.now() + std::max(0.0, left.count());
  }
  budget.also_cancelled = limit.cancelled;
  return connect_within(allow_auto_start, force, budget);
}

bool OpenRGBTransport::connect_within(bool allow_auto_start, bool force, const WaitBudget& budget) {
  {
    std::unique_lock lock(mutex_);
    // One attempt at a time: a caller that finds one under way waits for it, then looks again.
    for (;;) {
      _take_asked_address_locked();
      if (client_ && !client_->broken()) return true;
      if (client_) _drop_client_locked();  // the server went away since the last request
      if (!force && services_.clock.now() < next_connect_attempt_ts_) return false;
      if (!attempt_in_progress_) break;
      lock.unlock();
      const bool over = budget.over();
      lock.lock();
      if (over) return false;
      attempt_done_.wait_for(lock, ATTEMPT_WAIT_POLL);
    }
    attempt_in_progress_ = true;
  }
  const ClearOnExit end_of_attempt(mutex_, attempt_in_progress_, &attempt_done_,
                                   [this] { _take_asked_address_locked(); });

  StartResult start;
  // Only a port refused at a known address is worth a start: one that gave no answer may have a
  // server behind it (hung, or behind a firewall), and a name that was not looked up tells
  // nothing of where a server could run.
  std::optional<PortProbe> probe;  // none: not looked at, since no start may follow
  if (allow_auto_start && auto_start_) probe = _probe_port(budget.client_limit());
  if (probe == PortProbe::closed) {
    start = start_server(budget);
    // Only a server that was started just now is worth waiting for.
    if (start.outcome == StartOutcome::launched) {
      const double wait_until = services_.clock.now() + connect_timeout_s_;
      while (services_.clock.now() < wait_until && !_is_port_open(budget.client_limit())) {
        if (!budget.pause(std::min(CONNECT_POLL_S, wait_until - services_.clock.now()))) break;
      }
    }
  }
  if (budget.cancelled()) return false;
  return attempt_connection(probe, start, budget);
}

bool OpenRGBTransport::attempt_connection(std::optional<PortProbe> probe, const StartResult& start,
                                          const WaitBudget& budget) {
  std::unique_ptr<OpenRGBClient> fresh;
  std::string failure;
  try {
    const Address server = address_in_use();
    fresh = std::make_unique<OpenRGBClient>(CLIENT_NAME, server.host, server.port, services_.sdk_timeouts,
                                            budget.client_limit(), services_.name_lookup);
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "unknown error";
  }
  if (fresh) fresh->set_cancel_check([this] { return interrupted(); });
  {
    std::lock_guard lock(mutex_);
    if (fresh) {
      if (!client_) {
        client_ = std::move(fresh);
        ++connection_serial_;
        parked_client_.reset();
        parked_prepared_uuids_.clear();
        taken_nothing_since_ts_ = -1.0;  // the server answered this connection
      }
      connected_ = true;
      connect_backoff_s_ = 0.0;
      next_connect_attempt_ts_ = 0.0;
      last_problem_.clear();
      last_server_elsewhere_.clear();
      return true;
    }
    if (client_) return true;
    if (budget.cancelled()) return false;  // given up on request: no verdict on the server
    connect_backoff_s_ = connect_backoff_s_ <= 0.0
                             ? CONNECT_BACKOFF_FIRST_S
                             : std::min(CONNECT_BACKOFF_MAX_S, connect_backoff_s_ * CONNECT_BACKOFF_FACTOR);
    next_connect_attempt_ts_ = services_.clock.now() + connect_backoff_s_;
  }
  // Where no start was due, the server found elsewhere by the last one is named still.
  std::string elsewhere = start.server_elsewhere;
  if (elsewhere.empty() && probe == PortProbe::closed && start.outcome == StartOutcome::not_tried) {
    std::lock_guard lock(mutex_);
    elsewhere = last_server_elsewhere_;
  }
  std::string hint;
  if (!elsewhere.empty()) {
    const Address server = address_in_use();
    hint = " (an OpenRGB server answers on this machine at " + elsewhere + ":" + std::to_string(server.port) +
           ": set openrgb.host to " + elsewhere + "; no server is started or ended for " + server.host + ")";
  } else if (start.outcome == StartOutcome::no_program) {
    hint = " (and no OpenRGB server program was found to start)";
  } else if (start.outcome == StartOutcome::elsewhere) {
    hint = " (not this machine's address: no server is started for it)";
  } else if (probe == PortProbe::no_answer) {
    hint = " (the port neither took nor refused the connection: no server is started for it)";
  }
  report_once(last_problem_, "[openrgb] no usable OpenRGB server at " + address() + ": " + failure + hint +
                                 "; OpenRGB devices are left out");
  return false;
}

void OpenRGBTransport::request_connect() {
  {
    std::lock_guard lock(connector_mutex_);
    if (closing_) return;
    connect_wanted_ = true;
    // The thread is created once, under the mutex, and then serves later requests as well.
    if (!connector_.joinable()) connector_ = std::thread([this] { connector_loop(); });
  }
  connector_wake_.notify_one();
}

void OpenRGBTransport::connector_loop() {
  std::unique_lock lock(connector_mutex_);
  for (;;) {
    connector_wake_.wait(lock, [this] { return connect_wanted_ || closing_.load(); });
    if (closing_) return;
    // Cleared before the attempt, not after: a request that arrives while connect runs then leads
    // to another round instead of being lost. That round is unforced, so the back-off can end it
    // at once.
    connect_wanted_ = false;
    lock.unlock();
    try {
      connect();
    } catch (...) {
      // connect reports its failures itself; nothing may leave this thread.
    }
    lock.lock();
  }
}

bool OpenRGBTransport::connected_after_attempt(double seconds) {
  std::unique_lock lock(mutex_);
  // A timeout is not told apart from a finished attempt; the answer rests on the client alone. A
  // broken client counts as none but is left for others to drop.
  attempt_done_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, seconds)),
                         [this] { return !attempt_in_progress_; });
  return client_ && !client_->broken();
}

void OpenRGBTransport::disconnect() {
  std::lock_guard lock(mutex_);
  _drop_client_locked();
}

void OpenRGBTransport::_disconnect_locked() {
  // Not connected before not silent: a reader that finds the silence gone finds the link gone too.
  connected_ = false;
  client_.reset();
  probe_sent_ts_ = -1.0;
  taken_nothing_since_ts_ = -1.0;
  // Called with mutex_ held, so the callback must not use a method of the transport that locks it.
  if (services_.link_dropped) services_.link_dropped();
  // What was prepared on the old link is forgotten, so devices are prepared again on the next one.
  prepared_direct_mode_uuids_.clear();
  normalized_zone_devices_.clear();
}

void OpenRGBTransport::_drop_client_locked() {
  // The link and its prepared devices must be saved before _disconnect_locked clears both. Without
  // a client nothing is parked, so a second disconnect() keeps the link parked by the first.
  if (client_ && client_->writable()) {
    parked_client_ = std::move(client_);
    parked_prepared_uuids_ = prepared_direct_mode_uuids_;
  }
  _disconnect_locked();
}

void OpenRGBTransport::check_responsive() {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  _take_asked_address_locked();
  if (!client_ || client_->broken()) return;
  try {
    take_probe_answer_locked(0.0);
    const double now = services_.clock.now();
    if (probe_sent_ts_.load() < 0.0 && (last_probe_ts_ < 0.0 || now - last_probe_ts_ >= PROBE_PERIOD_S)) {
      client_->send_probe();
      // After a time without checks (a stopped output) the server is silent from this probe on,
      // not from its last answer.
      answered_ts_ = std::max(answered_ts_.load(), now - PROBE_PERIOD_S);
      probe_sent_ts_ = now;
      last_probe_ts_ = now;
      ++probes_sent_;
    }
  } catch (...) {
    _drop_client_locked();
  }
}

void OpenRGBTransport::await_probe_answer(double seconds) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !client_ || client_->broken()) return;
  try {
    // The mutex stays held during this wait, so a send from another thread may be delayed by up to
    // `seconds`. A value that is not finite waits not at all.
    take_probe_answer_locked(std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0);
  } catch (...) {
    _drop_client_locked();
  }
}

void OpenRGBTransport::take_probe_answer_locked(double wait_s) {
  const double sent = probe_sent_ts_.load();
  if (sent < 0.0 || !client_->probe_answered(wait_s)) return;
  // The server took requests at least until that probe went out.
  answered_ts_ = sent;
  probe_sent_ts_ = -1.0;
  taken_nothing_since_ts_ = -1.0;
  // At most one probe is under way, so the one answered is the last one sent.
  answered_probe_ = probes_sent_;
}

std::optional<OpenRGBTransport::RequestMark> OpenRGBTransport::mark() const {
  std::lock_guard lock(mutex_);
  if (!client_ || client_->broken()) return std::nullopt;
  return RequestMark{connection_serial_, probes_sent_};
}

bool OpenRGBTransport::read_past(const RequestMark& mark) const {
  std::lock_guard lock(mutex_);
  // Strictly greater, because a probe already under way when the mark was taken may have gone out
  // before the marked requests. With a mark at probe 5, the answer to 5 proves nothing; the answer
  // to 6 does.
  return mark.connection == connection_serial_ && answered_probe_ > mark.probe;
}

double OpenRGBTransport::silent_for_s() const {
  const double now = services_.clock.now();
  double silent = 0.0;
  // Example: the last answered probe went out at 10.0, the waiting one at 10.25; at 11.0 the
  // server counts as silent for 1.0 s, not 0.75 s.
  if (probe_sent_ts_.load() >= 0.0) silent = now - answered_ts_.load();
  if (const double since = taken_nothing_since_ts_.load(); since >= 0.0) silent = std::max(silent, now - since);
  return std::max(0.0, silent);
}

void OpenRGBTransport::note_nothing_taken_for(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0.0) return;
  const double since = services_.clock.now() - seconds;
  const double noted = taken_nothing_since_ts_.load();
  // The start of the silence only moves back: at time 50, a report of 3 s means since 47, but if
  // 45 is already noted, 45 stays.
  if (noted < 0.0 || since < noted) taken_nothing_since_ts_ = since;
}

PortProbe OpenRGBTransport::_probe_port(const OpenRGBWaitLimit& limit) const {
  const Address server = address_in_use();
  return probe_tcp_port(server.host, server.port, PORT_PROBE_TIMEOUT_S, services_.name_lookup,
                        [this, limit] { return interrupted() || limit.over(); });
}

HostPlace OpenRGBTransport::_host_place(const OpenRGBWaitLimit& limit) const {
  const Address server = address_in_use();
  return place_of_host(server.host, server.port, [this, limit] { return interrupted() || limit.over(); },
                       services_.name_lookup);
}

bool OpenRGBTransport::_is_port_open(const OpenRGBWaitLimit& limit) const {
  // A failed or unanswered name lookup counts as not open, just as a closed port does.
  return _probe_port(limit) == PortProbe::open;
}

OpenRGBWaitLimit OpenRGBTransport::discovery_limit() const { return discovery_budget().client_limit(); }

OpenRGBTransport::Address OpenRGBTransport::address_in_use() const {
  std::lock_guard lock(address_mutex_);
  return address_;
}

std::string OpenRGBTransport::host() const { return address_in_use().host; }

int OpenRGBTransport::port() const { return address_in_use().port; }

std::string OpenRGBTransport::address() const {
  const Address server = address_in_use();
  return server.host + ":" + std::to_string(server.port);
}

bool OpenRGBTransport::set_address(std::string host, int port) {
  {
    std::lock_guard lock(address_mutex_);
    Address asked{std::move(host), port};
    if (asked == (asked_address_ ? *asked_address_ : address_)) return false;
    asked_address_ = std::move(asked);
    address_asked_ = true;
  }
  // Never waits: an operation that holds the lock takes the address up as it ends, or the next one does.
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (lock.owns_lock()) _take_asked_address_locked();
  return true;
}

bool OpenRGBTransport::_take_asked_address_locked() {
  if (!address_asked_.load() || attempt_in_progress_ || start_in_progress_) return false;
  {
    std::lock_guard lock(address_mutex_);
    address_asked_ = false;
    if (!asked_address_) return false;
    const bool same = *asked_address_ == address_;
    address_ = std::move(*asked_address_);
    asked_address_.reset();
    if (same) return false;
  }
  // Nothing of the server before holds for the new one: its link, its device positions, the
  // back-offs its failures built, and the problem last told of it.
  _drop_client_locked();
  device_index_by_uuid_.clear();
  connect_backoff_s_ = 0.0;
  next_connect_attempt_ts_ = 0.0;
  server_start_backoff_s_ = 0.0;
  next_server_start_attempt_ts_ = 0.0;
  force_restart_attempted_ = false;
  last_problem_.clear();
  return true;
}

void OpenRGBTransport::report_once(std::string& last_line, const std::string& line) {
  {
    std::lock_guard lock(mutex_);
    if (last_line == line) return;
    last_line = line;
  }
  // Logged after the mutex is released, so a slow log function does not hold up the other threads.
  services_.log(line);
}

// --- server start ---

HostPlace OpenRGBTransport::_try_start_server() {
  {
    std::lock_guard lock(mutex_);
    _take_asked_address_locked();
  }
  return start_server(unbounded()).place;
}

std::optional<std::string> OpenRGBTransport::_server_elsewhere(const OpenRGBWaitLimit& limit) const {
  const CancelCheck cancelled = [this, limit] { return interrupted() || limit.over(); };
  std::vector<ResolvedAddress> addresses;
  const Address server = address_in_use();
  if (place_of_host(server.host, server.port, cancelled, services_.name_lookup, &addresses) !=
      HostPlace::this_machine) {
    return std::nullopt;
  }
  return server_elsewhere(cancelled, addresses);
}

std::optional<std::string> OpenRGBTransport::server_elsewhere(const CancelCheck& cancelled,
                                                              const std::vector<ResolvedAddress>& host_addresses) const {
  std::vector<std::string> skipped;
  for (const ResolvedAddress& address : host_addresses) skipped.push_back(numeric_address(address));
  return openrgb_server_on_this_machine(address_in_use().port, skipped, PORT_PROBE_TIMEOUT_S, services_.sdk_timeouts.version_reply_s,
                                        cancelled);
}

OpenRGBTransport::StartResult OpenRGBTransport::start_server(const WaitBudget& budget) {
  StartResult result;
  // A server started here is reached through this machine's addresses alone: for any other host
  // it would serve no one, and its forced restart would end a server the user runs for themselves.
  const CancelCheck cancelled = [budget] { return budget.over(); };
  StartPlan plan{{}, result};
  const Address server = address_in_use();
  result.place = place_of_host(server.host, server.port, cancelled, services_.name_lookup, &plan.host_addresses);
  if (result.place != HostPlace::this_machine) {
    result.outcome = StartOutcome::elsewhere;
    return result;
  }
  {
    std::lock_guard lock(mutex_);
    if (start_in_progress_) return result;
    start_in_progress_ = true;
  }
  const ClearOnExit end_of_start(mutex_, start_in_progress_, nullptr, [this] { _take_asked_address_locked(); });
  result.outcome = start_server_once(budget, plan);
  return result;
}

OpenRGBTransport::StartOutcome OpenRGBTransport::start_server_once(const WaitBudget& budget, StartPlan& plan,
                                                                   bool restart) {
  std::shared_ptr<ChildProcess> running;
  {
    std::lock_guard lock(mutex_);
    if (services_.clock.now() < next_server_start_attempt_ts_) return StartOutcome::not_tried;
    if (!restart && server_starts_left_ && *server_starts_left_ <= 0) return StartOutcome::not_tried;
    running = proc_;
  }
  if (running && !running->has_exited()) return StartOutcome::not_tried;
  const auto exe = _find_executable();
  if (!exe) return StartOutcome::no_program;  // no back-off: the next due call searches again
  if (!is_executable_launchable(*exe)) {
    {
      std::lock_guard lock(mutex_);
      _lengthen_start_backoff(START_BACKOFF_NOT_LAUNCHABLE_S);
    }
    if (const auto unsafe = openrgb_unsafe_location(*exe, services_.app_base_dir)) {
      report_once(last_refusal_, "[openrgb] not starting the OpenRGB server " + *exe + ": " + *unsafe +
                                     "; only a program that no one but root or this user can change is started");
    }
    return StartOutcome::refused;
  }
  if (!restart) {
    // A server that answers at another of this machine's addresses is the user's own, listening
    // elsewhere than the settings say: a second one beside it would drive the same devices, and
    // its forced restart would end that one. The settings are the user's to correct; the start
    // is used up and backs off, so the user's server is not asked again at every attempt.
    const auto answering = server_elsewhere([budget] { return budget.over(); }, plan.host_addresses);
    std::lock_guard lock(mutex_);
    if (server_starts_left_) --*server_starts_left_;
    last_server_elsewhere_ = answering.value_or("");
    if (answering) {
      plan.result.server_elsewhere = *answering;
      _lengthen_start_backoff(START_BACKOFF_FIRST_S);
      return StartOutcome::answered;
    }
  }
  bool launched = false;
  try {
    launch_and_wait(*exe, budget, plan, launched);
  } catch (...) {
    std::lock_guard lock(mutex_);
    proc_.reset();
    _lengthen_start_backoff(START_BACKOFF_FIRST_S);
  }
  if (_is_port_open(budget.client_limit())) {
    std::lock_guard lock(mutex_);
    force_restart_attempted_ = false;
  }
  return launched ? StartOutcome::launched : StartOutcome::refused;
}

void OpenRGBTransport::launch_and_wait(const std::string& exe, const WaitBudget& budget, StartPlan& plan,
                                       bool& launched) {
  const std::filesystem::path program(exe);
  ProcessStartRequest request;
  request.executable = program;
  // It listens where this transport connects: at the host's first address, which a connection
  // tries first.
  request.arguments = {"--server", "--server-port", std::to_string(address_in_use().port), "--server-host",
                       numeric_address(plan.host_addresses.front())};
  request.working_directory = program.parent_path();
  request.environment = server_environment();
  request.discard_output = true;
  services_.log("[openrgb] starting server: " + program.string());
  std::shared_ptr<ChildProcess> child = processes_.start(request);
  launched = true;
  {
    std::lock_guard lock(mutex_);
    proc_ = child;
  }
  awaiting_started_server_ = true;
  struct AwaitEnds {
    std::atomic<bool>& flag;
    ~AwaitEnds() { flag = false; }
  } await_ends{awaiting_started_server_};

  const double deadline = services_.clock.now() + connect_timeout_s_;
  bool started = false;
  while (services_.clock.now() < deadline) {
    if (_is_port_open(budget.client_limit())) {
      started = true;
      break;
    }
    if (child->has_exited()) break;
    // The caller's own bound ended the wait: no verdict on a server still starting, which keeps
    // its handle, so no second one is launched beside it.
    if (!budget.pause(std::min(START_POLL_S, deadline - services_.clock.now()))) return;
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
    // Before anything is ended: a server that answers on the port at any of this machine's
    // addresses (the user's, come up meanwhile, or this one where it listens of its own accord)
    // is never ended.
    if (_is_port_open(budget.client_limit())) {
      lock.lock();
      server_start_backoff_s_ = 0.0;
      next_server_start_attempt_ts_ = 0.0;
      return;
    }
    if (const auto answering = server_elsewhere([budget] { return budget.over(); }, plan.host_addresses)) {
      plan.result.server_elsewhere = *answering;
      lock.lock();
      _lengthen_start_backoff(START_BACKOFF_FIRST_S);
      return;
    }
    _kill_openrgb_processes(program);
    lock.lock();
    proc_.reset();
    lock.unlock();
    start_server_once(budget, plan, /*restart=*/true);
    return;
  }
  // The handle stays: while that process runs, later starts return at once.
  _lengthen_start_backoff(START_BACKOFF_FIRST_S);
}

void OpenRGBTransport::set_server_starts_left(int count) {
  std::lock_guard lock(mutex_);
  server_starts_left_ = std::max(0, count);
}

// Needs mutex_ held. Example with a first step of 3 s: 3, 6, 12, 24, 48, then 60, where it stays
// until a start succeeds.
void OpenRGBTransport::_lengthen_start_backoff(double first_step) {
  server_start_backoff_s_ =
      server_start_backoff_s_ <= 0.0 ? first_step : std::min(START_BACKOFF_MAX_S, server_start_backoff_s_ * 2.0);
  next_server_start_attempt_ts_ = services_.clock.now() + server_start_backoff_s_;
}

void OpenRGBTransport::_kill_openrgb_processes(const std::filesystem::path& exe) {
  try {
    // Only what runs the very program this transport starts: an OpenRGB the user runs on their
    // own (another copy, another install) keeps serving whoever uses it.
    const std::filesystem::path target = resolved(exe);
    const unsigned me = processes_.current_user_id();
    const int own_pid = static_cast<int>(::getpid());
    for (const auto& process : processes_.list_processes()) {
      // Passes over other users' processes, this process itself and entries whose program path is
      // not known, which could not be matched.
      if (process.uid != me || process.pid == own_pid || process.executable_path.empty()) continue;
      if (process.executable_path == target) processes_.end_process(process.pid);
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
    // Cleared first, so a reader during the check does not see the previous program's reason. An
    // empty reason therefore means launchable, not checked yet or still being checked.
    last_launchability_reason_.clear();
  }
  const auto exe = exe_path && !exe_path->empty() ? exe_path : _find_executable();
  // The file checks run outside the mutex; only storing the result needs it.
  const std::string reason = exe ? openrgb_launch_problem(*exe, services_.app_base_dir) : OPENRGB_EXE_NOT_FOUND;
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
  // Taken under one lock, so the values belong together. The timestamps are on the services'
  // clock, and 0 means no wait is set.
  return {connect_backoff_s_, next_connect_attempt_ts_, server_start_backoff_s_, next_server_start_attempt_ts_,
          force_restart_attempted_};
}

}  // namespace brilvane
