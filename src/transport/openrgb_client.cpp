/*
 * Keeps one TCP stream to an OpenRGB server in step: requests go out as packets, replies are
 * matched by packet id and, where given, device index, and packets nobody waits for are absorbed
 * on the way. The constructor connects, settles the version, sends the name and loads the list;
 * mode and size changes then re-read the controller, so devices_ follows what the server reports.
 * Exchanges run inside guarded, which marks the client broken when the stream fails, while colour
 * updates go through guarded_write, which asks whether earlier sends went out whole. During a
 * load, LimitScope sets the limit that wait_s applies to each time-out.
 */
#include "transport/openrgb_client.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "transport/openrgb_wire.h"

namespace brilvane {
namespace {

// Measured on the steady clock, so a change of the system time neither stretches nor shortens a
// wait.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr const char* LOAD_TOO_LONG = "the OpenRGB server took too long to list its devices";

bool past(const OpenRGBWaitLimit& limit) {
  return limit.deadline && std::chrono::steady_clock::now() >= *limit.deadline;
}

// `usual`, cut to what is left before the limit's deadline (below 0 once it has passed).
double cut_to(const OpenRGBWaitLimit& limit, double usual) {
  if (!limit.deadline) return usual;
  return std::min(usual, std::chrono::duration<double>(*limit.deadline - std::chrono::steady_clock::now()).count());
}

// An empty check means there is nothing to ask, and calling one would throw, so it is left out of
// the result. Both are captured by copy, as the result outlives the arguments.
CancelCheck either(const CancelCheck& first, const CancelCheck& second) {
  if (!first) return second;
  if (!second) return first;
  return [first, second] { return first() || second(); };
}

}  // namespace

// The cancel test is not called once the deadline has passed.
bool OpenRGBWaitLimit::over() const { return past(*this) || (cancelled && cancelled()); }

// The destructor lifts the limit also when the load throws, so a later request does not inherit an
// old deadline. Inside the client's constructor there is no connection yet when the scope begins,
// hence the null test.
class OpenRGBClient::LimitScope {
 public:
  LimitScope(OpenRGBClient& client, const OpenRGBWaitLimit& limit) : client_(client) {
    client_.limit_ = limit;
    if (client_.connection_) client_.connection_->set_cancel_check(either(limit.cancelled, client_.standing_cancel_));
  }
  ~LimitScope() {
    client_.limit_ = {};
    if (client_.connection_) client_.connection_->set_cancel_check(client_.standing_cancel_);
  }
  LimitScope(const LimitScope&) = delete;
  LimitScope& operator=(const LimitScope&) = delete;

 private:
  OpenRGBClient& client_;
};

// Throws before a wait begins once the deadline is over. With a usual 10 s and 3 s left the wait
// gets 3 s; without a limit it gets the full 10 s.
double OpenRGBClient::wait_s(double usual) const {
  if (past(limit_)) throw ConnectionError(LOAD_TOO_LONG);
  return cut_to(limit_, usual);
}

// Only the two stream errors set broken_; any other exception passes through and leaves the client
// usable. Checks of arguments are therefore best kept outside the operation.
template <typename Operation>
auto OpenRGBClient::guarded(Operation&& operation) -> decltype(operation()) {
  if (broken_) throw ConnectionError("OpenRGB connection lost");
  try {
    return operation();
  } catch (const ConnectionError&) {
    broken_ = true;
    throw;
  } catch (const OpenRGBProtocolError&) {
    broken_ = true;
    throw;
  }
}

// Tests writable() and not broken_, so colours still go out after a wait for an answer has failed.
// No reply is read here, so a ConnectionError from the send is the one error that breaks the
// client.
template <typename Operation>
void OpenRGBClient::guarded_write(Operation&& operation) {
  if (!writable()) throw ConnectionError("OpenRGB connection lost");
  try {
    operation();
  } catch (const ConnectionError&) {
    broken_ = true;
    throw;
  }
}

OpenRGBClient::OpenRGBClient(const std::string& client_name, const std::string& host, int port,
                             OpenRGBClientTimeouts timeouts, const OpenRGBWaitLimit& limit, const NameLookup& lookup)
    : timeouts_(timeouts) {
  LimitScope scope(*this, limit);
  // A host name's lookup knows no time-out of its own: the deadline ends the wait for it. Past the
  // deadline none begins and the connect takes only what is there at once, so the failure names
  // what ran out of time (the name server), not the server's list.
  connection_ = std::make_unique<TcpConnection>(host, port, cut_to(limit, timeouts_.connect_s),
                                                [limit] { return limit.over(); }, lookup);
  // Replaces the connect's own test. From here on the deadline acts through wait_s, and the scope
  // above could not install this check because the connection did not exist yet.
  connection_->set_cancel_check(limit.cancelled);
  guarded([&] {
    send_packet(0, OPENRGB_REQUEST_PROTOCOL_VERSION, encode_openrgb_u32(OPENRGB_CLIENT_PROTOCOL_VERSION));
    // No answer in time is not an error: version_ stays 0 and the load goes on with that.
    const auto answer =
        await_reply(OPENRGB_REQUEST_PROTOCOL_VERSION, std::nullopt, wait_s(timeouts_.version_reply_s));
    // Handled by the same function as a late answer, so the version is settled in one place.
    if (answer) take_unasked_reply(OPENRGB_REQUEST_PROTOCOL_VERSION, answer->payload);
    send_packet(0, OPENRGB_SET_CLIENT_NAME, encode_openrgb_client_name(client_name));
    load_list();
  });
}

void OpenRGBClient::set_cancel_check(CancelCheck cancelled) {
  standing_cancel_ = std::move(cancelled);
  if (connection_) connection_->set_cancel_check(standing_cancel_);
}

void OpenRGBClient::send_packet(uint32_t device_index, uint32_t packet_id, std::span<const uint8_t> payload) {
  connection_->send_all(encode_openrgb_packet(device_index, packet_id, payload), wait_s(timeouts_.request_s));
}

std::optional<OpenRGBClient::Reply> OpenRGBClient::await_reply(uint32_t packet_id,
                                                               std::optional<uint32_t> device_index,
                                                               double timeout_s, size_t max_payload) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Taken anew for each packet, so unrelated packets do not extend the wait: with 10 s allowed
    // and a notice read after 4 s, 6 s are left. Once a packet has begun, its header and payload
    // each get a time-out of their own.
    const double left = timeout_s - seconds_since(start);
    if (left <= 0.0 || !connection_->wait_readable(left)) return std::nullopt;
    const auto header =
        decode_openrgb_header(connection_->receive_exact(OPENRGB_HEADER_SIZE, wait_s(timeouts_.request_s)));
    // With a count probe waiting, the first count reply belongs to the probe even when a load has
    // just asked for the count too. It goes to take_unasked_reply, which clears the probe, and the
    // next count reply is the wanted one.
    const bool wanted = header.packet_id == packet_id && !is_probe_answer(header.packet_id) &&
                        (!device_index || header.device_index == *device_index);
    // Throwing here leaves the payload unread in the stream, so the client cannot go on; guarded
    // marks it broken.
    if (wanted && header.payload_size > max_payload) {
      throw OpenRGBProtocolError("the OpenRGB server's controller list is larger than " +
                                 std::to_string(OPENRGB_MAX_CONTROLLER_LIST_BYTES / (1024 * 1024)) +
                                 " MiB; refused");
    }
    // Unwanted packets are read to their end as well, or the next header would be taken from the
    // middle of a payload.
    auto payload = connection_->receive_exact(header.payload_size, wait_s(timeouts_.request_s));
    if (wanted) return Reply{header.device_index, std::move(payload)};
    take_unasked_reply(header.packet_id, payload);
  }
}

bool OpenRGBClient::is_probe_answer(uint32_t packet_id) const {
  // Version replies are told apart by whether the connection's own request was answered yet.
  return probe_packet_ == packet_id && packet_id != OPENRGB_REQUEST_PROTOCOL_VERSION;
}

// The first version reply settles the version and leaves the probe alone. If a client at version 0
// has a count probe waiting and a late version reply of 3 arrives, version_ becomes 3 and the
// probe still waits for its count.
void OpenRGBClient::take_unasked_reply(uint32_t packet_id, std::span<const uint8_t> payload) {
  if (packet_id == OPENRGB_REQUEST_PROTOCOL_VERSION && !version_answered_) {
    // The lower of the two versions is used, so a server that speaks a newer one is addressed in
    // this client's.
    version_ = std::min(decode_openrgb_u32(payload), OPENRGB_CLIENT_PROTOCOL_VERSION);
    version_answered_ = true;
    return;
  }
  if (probe_packet_ == packet_id) probe_packet_.reset();
}

OpenRGBClient::Reply OpenRGBClient::require_reply(uint32_t packet_id, std::optional<uint32_t> device_index,
                                                  size_t max_payload) {
  const double timeout_s = wait_s(timeouts_.request_s);
  auto reply = await_reply(packet_id, device_index, timeout_s, max_payload);
  // A time-out shorter than the usual one was cut by the load's deadline, so the error blames the
  // whole load and not this one request.
  if (!reply && timeout_s < timeouts_.request_s) throw ConnectionError(LOAD_TOO_LONG);
  if (!reply) throw ConnectionError("OpenRGB server did not answer request " + std::to_string(packet_id));
  return std::move(*reply);
}

OpenRGBController OpenRGBClient::read_controller(uint32_t index, size_t* list_bytes_left) {
  send_packet(index, OPENRGB_REQUEST_CONTROLLER_DATA, encode_openrgb_u32(version_));
  const size_t max_payload = list_bytes_left ? *list_bytes_left : OPENRGB_MAX_PAYLOAD;
  const auto reply = require_reply(OPENRGB_REQUEST_CONTROLLER_DATA, index, max_payload);
  // Cannot wrap, because await_reply refuses a reply larger than what was left. After a first
  // controller of 5 MiB, 11 of the 16 MiB remain for all the others.
  if (list_bytes_left) *list_bytes_left -= reply.payload.size();
  return decode_openrgb_controller(reply.payload, version_, index);
}

void OpenRGBClient::update(const OpenRGBWaitLimit& limit) {
  LimitScope scope(*this, limit);
  guarded([&] { load_list(); });
}

// Builds the new list in a local vector, so a failure on the way leaves devices_ as it was.
void OpenRGBClient::load_list() {
  send_packet(0, OPENRGB_REQUEST_CONTROLLER_COUNT, {});
  const uint32_t count = decode_openrgb_u32(require_reply(OPENRGB_REQUEST_CONTROLLER_COUNT, std::nullopt).payload);
  // Tested before the reserve below, so the server's number does not decide how much memory is set
  // aside.
  if (count > OPENRGB_MAX_CONTROLLERS) {
    throw OpenRGBProtocolError("the OpenRGB server lists " + std::to_string(count) + " controllers, more than the " +
                               std::to_string(OPENRGB_MAX_CONTROLLERS) + " accepted; refused");
  }
  std::vector<OpenRGBController> fresh;
  fresh.reserve(count);
  size_t list_bytes_left = OPENRGB_MAX_CONTROLLER_LIST_BYTES;
  for (uint32_t index = 0; index < count; ++index) fresh.push_back(read_controller(index, &list_bytes_left));
  if (version_ >= 2) {
    // Read so the stream stays in step; the profiles themselves are not used.
    send_packet(0, OPENRGB_REQUEST_PROFILE_LIST, {});
    require_reply(OPENRGB_REQUEST_PROFILE_LIST, std::nullopt);
  }
  // Ends every reference into the old list, including those a caller got from devices().
  devices_ = std::move(fresh);
}

// Callers use this outside guarded, so a bad position throws without breaking the client.
const OpenRGBController& OpenRGBClient::device_at(size_t device) const {
  if (device >= devices_.size()) throw std::out_of_range("no OpenRGB controller at that position");
  return devices_[device];
}

// Overwrites the controller in its slot: a reference to it then shows the new data, but pointers
// to its modes or zones must not be used afterwards. If the read throws, the old record stays.
void OpenRGBClient::reread(size_t device) {
  devices_[device] = read_controller(devices_[device].id);
}

void OpenRGBClient::set_custom_mode(size_t device) {
  const uint32_t id = device_at(device).id;
  guarded([&] {
    send_packet(id, OPENRGB_SETCUSTOMMODE, {});
    // The active mode is taken from this fresh record, since the request before it may have
    // changed it.
    reread(device);
    const auto& controller = devices_[device];
    if (const OpenRGBMode* active = controller.current_mode()) {
      // Uses `active` before the next re-read replaces the record it points into.
      send_packet(id, OPENRGB_UPDATEMODE, encode_openrgb_update_mode(controller.active_mode, *active, version_));
      reread(device);
    }
  });
}

void OpenRGBClient::set_mode(size_t device, std::string_view mode_name) {
  const auto& controller = device_at(device);
  const auto index = controller.find_mode(mode_name);
  if (!index) throw std::runtime_error("OpenRGB controller has no mode named " + std::string(mode_name));
  // Encoded before the stream is touched, from the record that the re-read below replaces.
  const auto payload = encode_openrgb_update_mode(static_cast<int32_t>(*index), controller.modes[*index], version_);
  guarded([&] {
    send_packet(controller.id, OPENRGB_UPDATEMODE, payload);
    reread(device);
  });
}

void OpenRGBClient::resize_zone(size_t device, size_t zone, int64_t new_size) {
  const auto& controller = device_at(device);
  if (zone >= controller.zones.size()) throw std::out_of_range("no such OpenRGB zone");
  // Checked before the narrowing cast, which would turn 2147483648 into a different size.
  if (new_size < std::numeric_limits<int32_t>::min() || new_size > std::numeric_limits<int32_t>::max()) {
    throw std::invalid_argument("zone size does not fit the request");
  }
  const auto payload = encode_openrgb_resize_zone(static_cast<int32_t>(zone), static_cast<int32_t>(new_size));
  guarded([&] {
    send_packet(controller.id, OPENRGB_RESIZEZONE, payload);
    reread(device);
  });
}

void OpenRGBClient::update_leds(size_t device, std::span<const OpenRGBColor> colors) {
  const auto& controller = device_at(device);
  // The count is checked first, so a wrong one throws even when the active mode would have made
  // this call send nothing.
  if (colors.size() != controller.leds.size()) throw std::invalid_argument("colour count differs from the LED count");
  const OpenRGBMode* active = controller.current_mode();
  if (active == nullptr || active->color_mode != OPENRGB_MODE_COLORS_PER_LED) return;
  const auto payload = encode_openrgb_update_leds(colors);
  guarded_write([&] { send_packet(controller.id, OPENRGB_UPDATELEDS, payload); });
}

// Unlike update_leds, this sends whatever the active mode is.
void OpenRGBClient::update_zone_leds(size_t device, size_t zone, std::span<const OpenRGBColor> colors) {
  const auto& controller = device_at(device);
  if (zone >= controller.zones.size()) throw std::out_of_range("no such OpenRGB zone");
  if (colors.size() != openrgb_zone_led_count(controller.zones[zone])) {
    throw std::invalid_argument("colour count differs from the zone's LED count");
  }
  const auto payload = encode_openrgb_update_zone_leds(static_cast<uint32_t>(zone), colors);
  guarded_write([&] { send_packet(controller.id, OPENRGB_UPDATEZONELEDS, payload); });
}

void OpenRGBClient::send_probe() {
  guarded([&] {
    if (version_ >= 1) {
      send_packet(0, OPENRGB_REQUEST_PROTOCOL_VERSION, encode_openrgb_u32(OPENRGB_CLIENT_PROTOCOL_VERSION));
      // Set after the send, so a probe that failed to go out is not waited for.
      probe_packet_ = OPENRGB_REQUEST_PROTOCOL_VERSION;
    } else {
      send_packet(0, OPENRGB_REQUEST_CONTROLLER_COUNT, {});
      probe_packet_ = OPENRGB_REQUEST_CONTROLLER_COUNT;
    }
  });
}

bool OpenRGBClient::probe_answered(double wait_s) {
  return guarded([&] {
    const auto start = std::chrono::steady_clock::now();
    // Both waits below share the one time allowance, and it never goes under 0, which still takes
    // what has already arrived.
    const auto left = [&] { return std::max(0.0, wait_s - seconds_since(start)); };
    // Only whole packets are taken; the part of one that has arrived waits for the next call.
    while (probe_packet_ && connection_->has_arrived(OPENRGB_HEADER_SIZE, left())) {
      const auto header = decode_openrgb_header(connection_->held(OPENRGB_HEADER_SIZE));
      // The header has only been looked at, not taken, so stopping here leaves the stream at the
      // start of the packet.
      if (!connection_->has_arrived(OPENRGB_HEADER_SIZE + header.payload_size, left())) break;
      // Needs no waiting time, as header and payload are known to be there.
      const auto packet = connection_->receive_exact(OPENRGB_HEADER_SIZE + header.payload_size, 0.0);
      take_unasked_reply(header.packet_id, std::span(packet).subspan(OPENRGB_HEADER_SIZE));
    }
    return !probe_packet_;
  });
}

}  // namespace brilvane
