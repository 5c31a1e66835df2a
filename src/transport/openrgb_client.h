#pragma once
// Client of an OpenRGB SDK server: negotiates the protocol version (at most 4), registers the
// client name, reads the controller list and sends mode, zone-size and colour requests.
//
// A server that does not answer the version request in time is taken for one of protocol 0; an
// answer that comes later all the same (a server that was hung or slow to start) still sets the
// version. It always comes before the answers to the requests that follow it, so the controller
// list is read in the version the server speaks.
//
// Errors: every operation throws. ConnectionError or OpenRGBProtocolError mean the stream is lost
// or out of step; the client is then broken and every later request throws at once, except the
// colour updates (which wait for no answer) while every request went out whole: a wait for an
// answer cut short leaves the server a stream it reads to the end. Other errors
// (std::invalid_argument for a colour count that does not fit, std::runtime_error for a missing
// mode) leave the connection usable.
//
// Loading the controller list trusts the server with no more than OPENRGB_MAX_CONTROLLERS
// controllers and OPENRGB_MAX_CONTROLLER_LIST_BYTES of their data; a server that announces more
// is refused (OpenRGBProtocolError) before any of it is read.
//
// Not thread-safe: one thread at a time (the transport serialises its calls).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "transport/openrgb_records.h"
#include "transport/openrgb_wire.h"
#include "transport/tcp_connection.h"

namespace brilvane {

struct OpenRGBClientTimeouts {
  double connect_s = 1.0;           // TCP connect
  double version_reply_s = 1.0;     // an old server never answers the version request
  double request_s = 10.0;          // any other answer
  double discovery_s = 20.0;        // a whole discovery: server start, connect and device list
};

// Most controllers one server may announce, and most bytes their data may take in all; beyond
// either, the server is refused.
inline constexpr uint32_t OPENRGB_MAX_CONTROLLERS = 1024;
inline constexpr size_t OPENRGB_MAX_CONTROLLER_LIST_BYTES = 16u * 1024u * 1024u;

// Bounds the waits of one load of the controller list (the connect and the host's lookup
// included): none goes past the deadline, and `cancelled` is polled at least every 100 ms. Either
// ends the load with ConnectionError, which breaks the client.
struct OpenRGBWaitLimit {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::function<bool()> cancelled;
  // The deadline has passed or the cancel test says so.
  bool over() const;
};

class OpenRGBClient {
 public:
  // Connects, negotiates, sends the name and loads the controller list, all within `limit` (the
  // host looked up with `lookup`; empty: the system's resolver); throws on any failure.
  OpenRGBClient(const std::string& client_name, const std::string& host, int port,
                OpenRGBClientTimeouts timeouts = {}, const OpenRGBWaitLimit& limit = {},
                const NameLookup& lookup = {});

  uint32_t protocol_version() const { return version_; }
  bool broken() const { return broken_; }
  // Colour updates can still be written: no request was cut short on its way out.
  bool writable() const { return connection_ && connection_->sends_whole(); }
  // The cancel test of every wait outside a load (a load polls its limit's test as well): once it
  // says so, a send or read under way ends with ConnectionError and the client is broken.
  void set_cancel_check(CancelCheck cancelled);

  // Re-reads the controller count and every controller within `limit`; the list is replaced only
  // when all of it was read.
  void update(const OpenRGBWaitLimit& limit = {});
  const std::vector<OpenRGBController>& devices() const { return devices_; }

  // Switch to the server's custom (direct) mode, then re-apply the active mode as the server
  // reports it; the controller is re-read after each step.
  void set_custom_mode(size_t device);
  // Activate the mode of that name (any letter case); throws std::runtime_error when there is none.
  void set_mode(size_t device, std::string_view mode_name);
  // Resize one zone; sizes outside the 32-bit signed range throw std::invalid_argument unsent.
  void resize_zone(size_t device, size_t zone, int64_t new_size);
  // One colour per LED of the device; sent only while the active mode takes per-LED colours.
  // No read-back; possible on a broken client that is still writable().
  void update_leds(size_t device, std::span<const OpenRGBColor> colors);
  // One colour per LED of the zone. No read-back; as update_leds on a broken client.
  void update_zone_leds(size_t device, size_t zone, std::span<const OpenRGBColor> colors);

  // Asks the server something it answers at once while it takes requests, without waiting for
  // the answer: its protocol version, or its controller count where the version is 0 (a server of
  // protocol 0 may never answer the version request; every protocol answers the count). One that
  // hangs or stops reading does not answer. Later reads pick the answer up, which always comes
  // before the answers to requests sent after the probe.
  void send_probe();
  // Reads what arrives within `wait_s` (0: only what has arrived); true once no probe waits for
  // its answer. A reply that has begun to arrive is held and read on at the next call.
  bool probe_answered(double wait_s = 0.0);

 private:
  struct Reply {
    uint32_t device_index;
    std::vector<uint8_t> payload;
  };
  void send_packet(uint32_t device_index, uint32_t packet_id, std::span<const uint8_t> payload);
  // Reads packets until one with this id (and device index, when given) arrives; others, such as
  // unannounced list-changed notices, are read whole and dropped. A wanted reply larger than
  // `max_payload` is refused unread.
  std::optional<Reply> await_reply(uint32_t packet_id, std::optional<uint32_t> device_index, double timeout_s,
                                   size_t max_payload = OPENRGB_MAX_PAYLOAD);
  Reply require_reply(uint32_t packet_id, std::optional<uint32_t> device_index,
                      size_t max_payload = OPENRGB_MAX_PAYLOAD);
  // Reads one controller; its data counts against `list_bytes_left` when given.
  OpenRGBController read_controller(uint32_t index, size_t* list_bytes_left = nullptr);
  // A reply that no request waits for: the late answer to the connection's own version request,
  // or the probe's answer; anything else is dropped.
  void take_unasked_reply(uint32_t packet_id, std::span<const uint8_t> payload);
  // The answer to the waiting probe: what no request sent after it may take for its own.
  bool is_probe_answer(uint32_t packet_id) const;
  void load_list();
  // The time-out of one wait: `usual`, cut to what the active limit leaves.
  double wait_s(double usual) const;
  // Puts `limit` in force until the returned guard goes.
  class LimitScope;
  void reread(size_t device);
  const OpenRGBController& device_at(size_t device) const;
  // Runs a stream operation; a lost or garbled stream marks the client broken.
  template <typename Operation>
  auto guarded(Operation&& operation) -> decltype(operation());
  // Runs a request that waits for no answer: also on a broken client while it is writable().
  template <typename Operation>
  void guarded_write(Operation&& operation);

  OpenRGBClientTimeouts timeouts_;
  OpenRGBWaitLimit limit_;  // in force during a load only
  CancelCheck standing_cancel_;
  std::unique_ptr<TcpConnection> connection_;
  uint32_t version_ = 0;
  bool version_answered_ = false;
  bool broken_ = false;
  std::optional<uint32_t> probe_packet_;  // the request the waiting probe was made of; none: none waits
  std::vector<OpenRGBController> devices_;
};

}  // namespace brilvane
