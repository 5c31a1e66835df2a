#pragma once
// The ambient controller's configuration channel: request/response transactions beside the frame
// stream. A transaction sends one command report and waits for the controller's report with the
// same command code (the low eight bits); its payload is the reply, [status, value] for the
// configuration commands.
//
// On the primary route a transaction first silences the combined HID worker (it drops queued,
// repeating and half-sent work, and cannot send meanwhile because it sends under the same control
// lock) and drains up to four stale reports. Button reports met on the way are handed to the
// button handler, so no press is lost while the button monitor cannot read the route; any other
// report is skipped.
//
// Failures are thrown as std::runtime_error with exact texts (callers pass them on unchanged):
//   "ambient HID not connected"                           no primary transport, or the primary
//                                                         device is no ambient controller
//   "unexpected response cmd=0xXX, expected=0xYY"         time-out after another report (primary)
//   "cmd=0xYY response timeout"                           time-out
//   "cmd=0xXX scalar response too short"                  empty reply to a scalar read
//   "cmd=0xXX status=0xSS"                                refused (status not 0)
//   "cmd=0xXX empty ack"                                  empty acknowledgement
//   "cmd=0xXX missing echoed value"                       acknowledgement without the echo
//   "cmd=0xXX verify mismatch: expected=N, actual=M"      wrong echo
// and the transport's own errors ("hid not connected", read and write failures) pass through.
// Transactions keep no state between calls and never drop a route.
//
// Threads: _ambient_command_transact takes the control lock and may be called from any thread;
// _ambient_command_transact_locked expects the caller to hold it. The transport transactions take
// no lock: they serve a transport that is not routed yet and only the identifying thread uses.
// The button handler runs on the transacting thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "app/routing/ambient_route.h"
#include "app/controller/clock.h"
#include "app/output/hid_port_worker.h"
#include "transport/hid_transport.h"

namespace brilvane {

using ButtonReportHandler = std::function<void(std::span<const uint8_t> payload)>;

class AmbientCommandChannel {
 public:
  static constexpr int DEFAULT_TIMEOUT_MS = 300;
  static constexpr double MIN_WAIT_S = 0.05;
  static constexpr int DRAIN_READS = 4;

  // `control_lock` and `combined_worker` are the controller's and must outlive the channel.
  // `on_button_report` receives every button report payload that a transaction meets.
  AmbientCommandChannel(AmbientRoute route, std::recursive_timed_mutex& control_lock, HIDPortWorker& combined_worker,
                        std::shared_ptr<Clock> clock, ButtonReportHandler on_button_report);

  // One transaction on the primary route; the caller holds the control lock. Returns the reply's
  // payload. The wait lasts max(50 ms, timeout_ms), counted from before the clearing and draining.
  std::vector<uint8_t> _ambient_command_transact_locked(int cmd, std::span<const uint8_t> payload = {},
                                                        int timeout_ms = DEFAULT_TIMEOUT_MS);
  // The same, taking the control lock for the whole call.
  std::vector<uint8_t> _ambient_command_transact(int cmd, std::span<const uint8_t> payload = {},
                                                 int timeout_ms = DEFAULT_TIMEOUT_MS);
  // One transaction on a transport that is not a route: no lock, no worker, no drain.
  std::vector<uint8_t> _ambient_transport_transact(HIDTransport& transport, int cmd,
                                                   std::span<const uint8_t> payload = {},
                                                   int timeout_ms = DEFAULT_TIMEOUT_MS);
  // A one-byte configuration read: a bare one-byte reply is the value, else [status, value].
  int _read_ambient_scalar_on_transport(HIDTransport& transport, int cmd, int timeout_ms = DEFAULT_TIMEOUT_MS);

  // Checks a configuration reply: the status must be accepted and, when `expected_value` is given,
  // the echo must equal its low eight bits. Returns the echo (none without an expected value).
  static std::optional<int> _check_ambient_status(int cmd, std::span<const uint8_t> payload,
                                                  std::optional<int> expected_value = std::nullopt);

 private:
  struct WaitResult {
    std::optional<std::vector<uint8_t>> reply;
    std::optional<int> last_unexpected;  // last report of another command (primary route only)
  };

  void silence_combined_worker();
  void drain(HIDTransport& transport);
  // Reads until the reply or the deadline; on the primary route every unexpected report is
  // remembered and silences the worker again.
  WaitResult await_reply(HIDTransport& transport, int expected, double deadline, bool on_primary_route);
  double deadline_after(int timeout_ms) const;

  const AmbientRoute route_;
  std::recursive_timed_mutex& control_lock_;
  HIDPortWorker& combined_worker_;
  const std::shared_ptr<Clock> clock_;
  const ButtonReportHandler on_button_report_;
};

}  // namespace brilvane
