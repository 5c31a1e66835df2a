/*
 * Turns the asynchronous libpulse API into blocking calls with a deadline. A query starts an
 * operation whose callback fills a struct on the caller's stack, and wait_for turns the main loop
 * until the operation ends or time runs out. Callbacks are dispatched only inside run_until and
 * pump, on the calling thread, which is why the shared structs need no lock. connect must have
 * succeeded before the other calls, since they use the context and main loop without checking
 * them.
 */
#include "platform/linux/pulse/pulse_connection.h"

#include <chrono>

namespace brilvane::platform::pulse {
namespace {

// A steady clock keeps deadlines unaffected when the system time is changed during a wait.
double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Result of one listing, passed to on_device as user data. It must outlive the operation, because
// the callback writes through this pointer.
struct DeviceListing {
  std::vector<PulseDeviceInfo>* devices = nullptr;
  bool done = false;
  bool failed = false;
};


// libpulse may leave these strings null, and building a std::string from null is undefined, so
// null becomes empty.
PulseDeviceInfo device_of(const pa_sink_info& info) {
  return {info.name ? info.name : "", info.description ? info.description : "", info.sample_spec.channels,
          info.sample_spec.rate, info.monitor_source_name ? info.monitor_source_name : "", false};
}

// An ordinary source has PA_INVALID_INDEX as its monitored sink; another index marks the source as
// a monitor.
PulseDeviceInfo device_of(const pa_source_info& info) {
  return {info.name ? info.name : "", info.description ? info.description : "", info.sample_spec.channels,
          info.sample_spec.rate, "", info.monitor_of_sink != PA_INVALID_INDEX};
}

// One entry of a sink or source listing; no exception may cross back into the C library, so a
// failed append marks the listing failed.
template <typename Info>
void on_device(pa_context*, const Info* info, int eol, void* user) {
  auto* listing = static_cast<DeviceListing*>(user);
  // The closing call of a listing carries no entry, so it has to be caught before info is
  // dereferenced.
  if (eol != 0 || info == nullptr) {
    listing->done = true;
    return;
  }
  try {
    listing->devices->push_back(device_of(*info));
  } catch (...) {
    listing->failed = true;
  }
}

struct DefaultsQuery {
  PulseServerDefaults* defaults = nullptr;
  bool done = false;
};

void on_server_info(pa_context*, const pa_server_info* info, void* user) {
  auto* query = static_cast<DefaultsQuery*>(user);
  try {
    if (info != nullptr) {
      query->defaults->sink = info->default_sink_name ? info->default_sink_name : "";
      query->defaults->source = info->default_source_name ? info->default_source_name : "";
    }
  } catch (...) {
    // If copying the second name throws, the first may already be set; clearing both avoids
    // handing on half an answer.
    query->defaults->sink.clear();
    query->defaults->source.clear();
  }
  query->done = true;
}

}  // namespace

CallStatus PulseConnection::connect(std::shared_ptr<PulseConnection>& connection) {
  // The constructor is private, so make_shared cannot be used. Owning the object from the start
  // lets the destructor release whatever exists on each early return.
  std::shared_ptr<PulseConnection> made(new PulseConnection());
  made->mainloop_ = pa_mainloop_new();
  if (made->mainloop_ == nullptr) return CallStatus::failure(PULSE_ERROR_KIND, "cannot create a main loop");
  made->context_ = pa_context_new(pa_mainloop_get_api(made->mainloop_), "Brilvane");
  if (made->context_ == nullptr) return CallStatus::failure(PULSE_ERROR_KIND, "cannot create a context");
  if (pa_context_connect(made->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return made->failure("connect");
  }
  const bool ready = made->run_until([&] { return made->is_ready(); }, PULSE_CONNECT_TIMEOUT_S);
  if (!ready) {
    // run_until returns false both for a refused connection and for a passed deadline; the context
    // state tells the two apart, and they get different error kinds.
    const pa_context_state_t state = pa_context_get_state(made->context_);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) return made->failure("connect");
    return CallStatus::failure(SOUND_SERVER_TIMEOUT_KIND, "connect: the sound server did not answer in time");
  }
  connection = std::move(made);
  return CallStatus::success();
}

PulseConnection::~PulseConnection() {
  // The context works through the main loop's API, so it has to be released before the loop is
  // freed.
  if (context_ != nullptr) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (mainloop_ != nullptr) pa_mainloop_free(mainloop_);
}

bool PulseConnection::is_ready() const { return pa_context_get_state(context_) == PA_CONTEXT_READY; }

bool PulseConnection::run_until(const std::function<bool()>& done, double timeout_s) {
  const double deadline = seconds_now() + timeout_s;
  // The condition is tested first, so one that already holds returns true without turning the
  // loop.
  while (!done()) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) return false;
    const double remaining = deadline - seconds_now();
    if (remaining <= 0.0) return false;
    // The timeout is in microseconds. Adding 1 makes up for the truncating cast: 0.25 s gives
    // 250001, and a remainder under one microsecond gives 1 instead of a zero wait that would
    // spin.
    if (pa_mainloop_prepare(mainloop_, static_cast<int>(remaining * 1e6) + 1) < 0) return false;
    if (pa_mainloop_poll(mainloop_) < 0) return false;
    if (pa_mainloop_dispatch(mainloop_) < 0) return false;
  }
  return true;
}

void PulseConnection::pump() {
  int result = 0;
  // With blocking off, iterate returns 0 when nothing is pending and a negative value on error;
  // both end the loop.
  while (pa_mainloop_iterate(mainloop_, 0, &result) > 0) {
  }
}

CallStatus PulseConnection::failure(const std::string& what) const {
  const int error = context_ != nullptr ? pa_context_errno(context_) : PA_ERR_UNKNOWN;
  return CallStatus::failure(PULSE_ERROR_KIND, what + ": " + pa_strerror(error));
}

bool PulseConnection::wait_for(pa_operation* operation) {
  // libpulse returns null when a request cannot be started, so callers can pass its result here
  // unchecked.
  if (operation == nullptr) return false;
  const bool finished =
      run_until([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, PULSE_CALL_TIMEOUT_S);
  // A cancelled operation no longer calls back. Without this, a late answer would write into a
  // stack struct whose function has already returned.
  if (!finished) pa_operation_cancel(operation);
  pa_operation_unref(operation);
  return finished;
}

template <typename Info>
CallStatus PulseConnection::list_devices(std::vector<PulseDeviceInfo>& devices, ListCall<Info> list, const char* what) {
  DeviceListing listing{&devices};
  devices.clear();
  pa_operation* operation = list(context_, on_device<Info>, &listing);
  // An operation also leaves the running state when it is cancelled by a lost connection, so
  // finishing alone does not prove that the list is complete; done does.
  if (!wait_for(operation) || !listing.done || listing.failed) return failure(what);
  return CallStatus::success();
}

CallStatus PulseConnection::list_sinks(std::vector<PulseDeviceInfo>& sinks) {
  return list_devices<pa_sink_info>(sinks, pa_context_get_sink_info_list, "list sinks");
}

CallStatus PulseConnection::list_sources(std::vector<PulseDeviceInfo>& sources) {
  return list_devices<pa_source_info>(sources, pa_context_get_source_info_list, "list sources");
}

CallStatus PulseConnection::server_defaults(PulseServerDefaults& defaults) {
  DefaultsQuery query{&defaults};
  pa_operation* operation = pa_context_get_server_info(context_, on_server_info, &query);
  if (!wait_for(operation) || !query.done) return failure("server info");
  return CallStatus::success();
}

}  // namespace brilvane::platform::pulse
