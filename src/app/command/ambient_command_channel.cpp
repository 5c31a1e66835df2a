/*
 * Carries out request/response exchanges with the ambient controller and checks the replies. Both
 * kinds of transaction build a packet, fix a deadline, send and then share one wait loop, which
 * picks out the report with the expected command code. The primary-route kind also silences the
 * combined worker and drains old reports before sending, and depends on the control lock being
 * held throughout. Button reports met while draining or waiting go to the handler on the calling
 * thread, and failures leave as exceptions.
 */
#include "app/command/ambient_command_channel.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "transport/protocol.h"

namespace brilvane {
namespace {

// The wait polls the transport in slices of this length (the transport's own polling step) and
// asks the injected clock after each, so the clock alone decides when the time is up.
constexpr int POLL_SLICE_MS = 1;
constexpr int DRAIN_READ_TIMEOUT_MS = 1;

// Pads to at least two digits but does not cut: 5 gives "05" and 0x123 gives "123". The buffer
// holds the eight digits of any 32-bit value.
std::string hex2(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
  return text;
}

std::string command_prefix(int cmd) { return "cmd=0x" + hex2(cmd); }

// Marked noreturn so that functions returning a value may end in a call to it.
[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

}  // namespace

AmbientCommandChannel::AmbientCommandChannel(AmbientRoute route, std::recursive_timed_mutex& control_lock,
                                             HIDPortWorker& combined_worker, std::shared_ptr<Clock> clock,
                                             ButtonReportHandler on_button_report)
    : route_(std::move(route)),
      control_lock_(control_lock),
      combined_worker_(combined_worker),
      clock_(clock ? std::move(clock) : make_steady_clock()),
      on_button_report_(std::move(on_button_report)) {}

double AmbientCommandChannel::deadline_after(int timeout_ms) const {
  // The floor also covers zero and negative timeouts: 20 ms becomes 0.05 s, while 300 ms stays 0.3
  // s.
  return clock_->now() + std::max(MIN_WAIT_S, timeout_ms / 1000.0);
}

std::vector<uint8_t> AmbientCommandChannel::_ambient_command_transact_locked(int cmd, std::span<const uint8_t> payload,
                                                                             int timeout_ms) {
  const std::shared_ptr<HIDTransport> transport = route_.transport();
  // Configuration commands go only to an ambient controller, never to a generic HID light.
  if (!transport || !is_ambient_hid_device(route_.device())) fail("ambient HID not connected");
  const std::vector<uint8_t> request = build_ambient_command_packet(cmd, payload);
  // Replies are matched on the low eight bits, so a cmd of 0x123 waits for 0x23, and the time-out
  // texts name that masked code.
  const int expected = cmd & 0xFF;
  // Fixed before the drain, so time spent there shortens the wait. If the deadline has passed by
  // the time the request is sent, await_reply reads nothing and the call ends as a time-out.
  const double deadline = deadline_after(timeout_ms);
  silence_combined_worker();
  // Has to precede the send: a late reply to an earlier request with the same code would otherwise
  // be taken for the answer to this one, and draining after the send could swallow the real
  // answer.
  drain(*transport);
  transport->send(request);
  WaitResult result = await_reply(*transport, expected, deadline, true);
  // Tests whether a reply arrived, not whether it has content; an empty payload is returned as it
  // is.
  if (result.reply) return std::move(*result.reply);
  if (result.last_unexpected) {
    fail("unexpected response cmd=0x" + hex2(*result.last_unexpected) + ", expected=0x" + hex2(expected));
  }
  fail(command_prefix(expected) + " response timeout");
}

std::vector<uint8_t> AmbientCommandChannel::_ambient_command_transact(int cmd, std::span<const uint8_t> payload,
                                                                      int timeout_ms) {
  // The mutex is recursive, so a thread that already holds it may call this too. The wait for it
  // has no limit and is not part of timeout_ms.
  std::lock_guard lock(control_lock_);
  return _ambient_command_transact_locked(cmd, payload, timeout_ms);
}

std::vector<uint8_t> AmbientCommandChannel::_ambient_transport_transact(HIDTransport& transport, int cmd,
                                                                        std::span<const uint8_t> payload,
                                                                        int timeout_ms) {
  const std::vector<uint8_t> request = build_ambient_command_packet(cmd, payload);
  const int expected = cmd & 0xFF;
  const double deadline = deadline_after(timeout_ms);
  transport.send(request);
  // With false, other reports are skipped without being remembered, so the only failure raised
  // here after the wait is the plain time-out.
  WaitResult result = await_reply(transport, expected, deadline, false);
  if (result.reply) return std::move(*result.reply);
  fail(command_prefix(expected) + " response timeout");
}

int AmbientCommandChannel::_read_ambient_scalar_on_transport(HIDTransport& transport, int cmd, int timeout_ms) {
  const std::vector<uint8_t> payload = _ambient_transport_transact(transport, cmd, {}, timeout_ms);
  // The length decides the meaning of the first byte: [5] is the value 5, [0, 31] is status 0 with
  // value 31, and [2, 31] fails with status=0x02. Past these checks there are at least two bytes,
  // which makes payload[1] valid.
  if (payload.size() == 1) return payload[0];
  if (payload.empty()) fail(command_prefix(cmd) + " scalar response too short");
  if (payload[0] != AMBIENT_CFG_STATUS_OK) fail(command_prefix(cmd) + " status=0x" + hex2(payload[0]));
  return payload[1];
}

std::optional<int> AmbientCommandChannel::_check_ambient_status(int cmd, std::span<const uint8_t> payload,
                                                                std::optional<int> expected_value) {
  if (payload.empty()) fail(command_prefix(cmd) + " empty ack");
  if (payload[0] != AMBIENT_CFG_STATUS_OK) fail(command_prefix(cmd) + " status=0x" + hex2(payload[0]));
  // Without an expected value the status byte alone is enough, so a one-byte acknowledgement
  // passes.
  if (!expected_value) return std::nullopt;
  if (payload.size() < 2) fail(command_prefix(cmd) + " missing echoed value");
  const int actual = payload[1];
  // The echo is a single byte: an expected 300 is compared as 44. The error text shows the
  // unmasked 300.
  if (actual != (*expected_value & 0xFF)) {
    fail(command_prefix(cmd) + " verify mismatch: expected=" + std::to_string(*expected_value) +
         ", actual=" + std::to_string(actual));
  }
  return actual;
}

void AmbientCommandChannel::silence_combined_worker() {
  combined_worker_.clear_pending();
  combined_worker_.clear_latest();
}

void AmbientCommandChannel::drain(HIDTransport& transport) {
  for (int read = 0; read < DRAIN_READS; ++read) {
    const std::vector<uint8_t> raw = transport.receive(DRAIN_READ_TIMEOUT_MS);
    // An empty read means nothing is waiting, so the drain ends early. The cap on reads keeps a
    // controller that reports constantly from holding the transaction here.
    if (raw.empty()) return;
    const auto message = _parse_ambient_packet(raw);
    if (message && message->command == AMBIENT_CMD_BUTTON_REPORT && on_button_report_) {
      on_button_report_(message->payload);
    }
  }
}

AmbientCommandChannel::WaitResult AmbientCommandChannel::await_reply(HIDTransport& transport, int expected,
                                                                     double deadline, bool on_primary_route) {
  WaitResult result;
  for (double now = clock_->now(); now < deadline; now = clock_->now()) {
    const std::vector<uint8_t> raw = transport.receive(POLL_SLICE_MS);
    if (raw.empty()) continue;
    auto message = _parse_ambient_packet(raw);
    if (!message) continue;
    // Tested before the button branch, so a report with the expected code is always the reply,
    // even if that code is the button report's.
    if (message->command == expected) {
      result.reply = std::move(message->payload);
      return result;
    }
    if (message->command == AMBIENT_CMD_BUTTON_REPORT) {
      if (on_button_report_) on_button_report_(message->payload);
    } else if (on_primary_route) {
      // A later stray report overwrites an earlier one, so a time-out names the last. It does not
      // end the wait; the reply may still follow.
      result.last_unexpected = message->command;
      silence_combined_worker();
    }
  }
  return result;
}

}  // namespace brilvane
