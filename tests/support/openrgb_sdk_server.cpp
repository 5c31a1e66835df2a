/*
 * Runs an OpenRGB SDK server inside the test program, on a real TCP socket, over simulated
 * controllers that clients can read and change. One thread accepts connections and gives each its
 * own thread, which waits out any reading pause, reads a packet, records it, has it applied and
 * answered from the simulated state, and passes the answer through the test's reply hook before
 * writing it. The controllers, the recorded requests and the connection list are shared under
 * mutex_, so a test can inspect or replace them while clients are connected. Sleeping, the hook
 * and the writing of replies happen outside that lock.
 */
#include "support/openrgb_sdk_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "transport/openrgb_wire.h"

namespace brilvane::testing {
namespace {

bool read_all(int fd, uint8_t* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::recv(fd, data + done, count - done, 0);
    // Zero means the peer closed or the socket was shut down, so a packet cut off midway counts as
    // a failure too. A count of 0 never gets here and succeeds, which packets without a payload
    // need.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void write_all(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a client that has gone into an error return; a SIGPIPE would
    // by default end the whole test program.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// The port is read while the probe still listens; the probe's destructor closes it before the
// caller gets the number, so nothing reserves it afterwards.
int free_loopback_port() {
  OpenRGBSdkServer probe(OpenRGBSdkServer::Config{});
  return probe.port();
}

OpenRGBMode make_test_mode(std::string name, uint32_t color_mode) {
  OpenRGBMode mode;
  mode.name = std::move(name);
  mode.color_mode = color_mode;
  mode.flags = color_mode == OPENRGB_MODE_COLORS_PER_LED ? (1u << 5) : 0u;
  return mode;
}

OpenRGBZone make_test_zone(std::string name, uint32_t leds, uint32_t leds_max) {
  OpenRGBZone zone;
  zone.name = std::move(name);
  zone.type = 1;
  zone.leds_min = 0;
  zone.leds_max = leds_max;
  zone.leds_count = leds;
  return zone;
}

// Rebuilds the flat LED list from the zones and resets the colours to their default. Zones of 3
// and 2 LEDs give five entries, the second zone's starting at position 3 with their own numbers
// again from 0. Colour updates rely on colors being as long as the zones' total, so call this
// after changing a leds_count.
void rebuild_test_leds(OpenRGBController& controller) {
  controller.leds.clear();
  for (const auto& zone : controller.zones) {
    for (uint32_t i = 0; i < zone.leds_count; ++i) {
      controller.leds.push_back({zone.name + " LED " + std::to_string(i), i});
    }
  }
  controller.colors.assign(controller.leds.size(), OpenRGBColor{});
  for (auto& zone : controller.zones) zone.leds_in_list = zone.leds_count;
}

OpenRGBController make_test_controller(std::string name, int32_t type, std::vector<OpenRGBZone> zones) {
  OpenRGBController controller;
  controller.name = std::move(name);
  controller.type = type;
  controller.vendor = "Test Vendor";
  controller.description = "simulated controller";
  controller.version = "1.0";
  controller.serial = "0001";
  controller.location = "loopback";
  controller.modes = {make_test_mode("Static", 2), make_test_mode("Direct", OPENRGB_MODE_COLORS_PER_LED)};
  controller.active_mode = 0;
  controller.zones = std::move(zones);
  rebuild_test_leds(controller);
  return controller;
}

OpenRGBSdkServer::OpenRGBSdkServer(Config config) : config_(std::move(config)) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Numeric host and port only, so that starting the server never waits for a name lookup.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  if (::getaddrinfo(config_.host.c_str(), std::to_string(config_.port).c_str(), &hints, &found) != 0) {
    throw std::runtime_error("test server: not a numeric address: " + config_.host);
  }
  listen_fd_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  const bool listening =
      ::bind(listen_fd_, found->ai_addr, found->ai_addrlen) == 0 && ::listen(listen_fd_, 16) == 0;
  ::freeaddrinfo(found);
  // The destructor does not run when a constructor throws, so the socket is closed here by hand.
  if (!listening) {
    ::close(listen_fd_);
    throw std::runtime_error("test server cannot listen");
  }
  // Asks the socket for its port, since with a configured port of 0 the system picks one during
  // bind.
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  // Started last: the new thread uses listen_fd_ at once.
  accept_thread_ = std::thread([this] { accept_loop(); });
}

OpenRGBSdkServer::~OpenRGBSdkServer() {
  // Set before the shutdown below, so that the accept loop, woken by a failing accept, sees it and
  // ends.
  stopping_ = true;
  // Connection threads held by a pause wait on the condition variable, where a socket shutdown
  // does not reach them.
  pause_reading(false);
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Once this thread has ended no connection can be added, so the drop and the swap below miss
  // none.
  accept_thread_.join();
  drop_connections();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(connection_threads_);
  }
  // Joined without mutex_, which each connection thread needs to finish. A reply hook that still
  // blocks holds this up, so it has to be let go first.
  for (auto& thread : threads) thread.join();
  ::close(listen_fd_);
}

void OpenRGBSdkServer::accept_loop() {
  while (!stopping_) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    std::lock_guard lock(mutex_);
    connection_fds_.push_back(fd);
    ++connections_accepted_;
    connection_threads_.emplace_back([this, fd] { serve(fd); });
  }
}

void OpenRGBSdkServer::drop_connections() {
  std::lock_guard lock(mutex_);
  // Shut down, not closed: this wakes the thread serving the connection, which closes the
  // descriptor itself. The server goes on listening, so a client can reconnect.
  for (int fd : connection_fds_) ::shutdown(fd, SHUT_RDWR);
}

size_t OpenRGBSdkServer::connections_accepted() const {
  std::lock_guard lock(mutex_);
  // Counts up over the server's life, while open_connections() falls again as connections end.
  return connections_accepted_;
}

size_t OpenRGBSdkServer::open_connections() const {
  std::lock_guard lock(mutex_);
  return connection_fds_.size();
}

void OpenRGBSdkServer::send_to_clients(const std::vector<uint8_t>& bytes) {
  // Holding the lock keeps a connection thread from closing its descriptor during the write. The
  // bytes go out as given, so they need not form a valid packet.
  std::lock_guard lock(mutex_);
  for (int fd : connection_fds_) write_all(fd, bytes);
}

void OpenRGBSdkServer::pause_reading(bool paused) {
  {
    std::lock_guard lock(mutex_);
    reading_paused_ = paused;
  }
  reading_resumed_.notify_all();
}

bool OpenRGBSdkServer::await_next_packet(int fd) {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      reading_resumed_.wait(lock, [this] { return !reading_paused_; });
    }
    // Polled, not read at once: a pause that comes while no packet has arrived yet also holds
    // back the next one.
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, -1);
    // An interrupted poll is tried again. A dropped connection makes poll report the descriptor
    // ready, and the read that follows then fails and ends the connection.
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    std::lock_guard lock(mutex_);
    // Checked again because a pause may have begun during the poll; the packet then stays unread
    // in the socket until reading resumes.
    if (!reading_paused_) return true;
  }
}

void OpenRGBSdkServer::serve(int fd) {
  for (;;) {
    if (!await_next_packet(fd)) break;
    uint8_t header_bytes[OPENRGB_HEADER_SIZE];
    if (!read_all(fd, header_bytes, sizeof(header_bytes))) break;
    OpenRGBHeader header;
    try {
      header = decode_openrgb_header(header_bytes);
    } catch (const std::exception& error) {
      // Without a readable header the start of the next packet is unknown, so the connection ends.
      note_malformed(error.what());
      break;
    }
    SdkPacket request{header.device_index, header.packet_id, std::vector<uint8_t>(header.payload_size)};
    if (!read_all(fd, request.payload.data(), request.payload.size())) break;
    {
      std::lock_guard lock(mutex_);
      // Recorded before the request takes effect: a test that sees it in received() or count_of()
      // may still find the old state in controllers().
      received_.push_back(request);
    }
    // The request is on record but neither applied nor answered.
    if (request.packet_id == close_on_.load()) break;
    if (request.packet_id == OPENRGB_UPDATELEDS || request.packet_id == OPENRGB_UPDATEZONELEDS) {
      // Slept before the colours are applied and without the lock, so other connections and the
      // test carry on meanwhile.
      std::this_thread::sleep_for(colour_update_time_.load());
    }
    auto reply = reply_to(request);
    if (!reply) continue;
    ReplyAction action = ReplyAction::Send;
    ReplyHook hook;
    {
      std::lock_guard lock(mutex_);
      // Copied out and run unlocked, so a hook may block or call the server's own methods. It is
      // asked only about requests that have a reply; colour updates, for instance, never reach it.
      hook = hook_;
    }
    if (hook) action = hook(request, *reply);
    // Only the answer is lost, as reply_to() has already run.
    if (action == ReplyAction::Drop) continue;
    if (unsolicited_) write_all(fd, encode_openrgb_packet(0, OPENRGB_DEVICE_LIST_UPDATED, {}));
    write_all(fd, *reply);
    if (action == ReplyAction::SendAndClose) break;
  }
  std::lock_guard lock(mutex_);
  // Taken off the list and closed under one lock, so no other thread uses a descriptor number the
  // system may already have given out again.
  connection_fds_.erase(std::remove(connection_fds_.begin(), connection_fds_.end(), fd), connection_fds_.end());
  ::close(fd);
}

void OpenRGBSdkServer::note_malformed(std::string what) {
  std::lock_guard lock(mutex_);
  malformed_.push_back(std::move(what));
}

std::optional<std::vector<uint8_t>> OpenRGBSdkServer::reply_to(const SdkPacket& request) {
  // Held for the whole call, so faults go straight into malformed_; note_malformed() would take
  // the same mutex again.
  std::lock_guard lock(mutex_);
  const auto& payload = request.payload;
  auto size_field_ok = [&](const char* what) {
    // The size field counts itself: a 12-byte payload has to begin with the number 12.
    if (payload.size() < 4 || decode_openrgb_u32(payload) != payload.size()) {
      malformed_.push_back(std::string(what) + ": size field does not match");
      return false;
    }
    return true;
  };
  const uint32_t index = request.device_index;
  OpenRGBController* controller = index < config_.controllers.size() ? &config_.controllers[index] : nullptr;
  try {
    switch (request.packet_id) {
      case OPENRGB_REQUEST_PROTOCOL_VERSION:
        // With no version configured the request stays unanswered, and controller data is then
        // encoded as version 0.
        if (!config_.protocol_version) return std::nullopt;
        return encode_openrgb_packet(0, request.packet_id, encode_openrgb_u32(*config_.protocol_version));
      case OPENRGB_SET_CLIENT_NAME:
        if (payload.empty() || payload.back() != 0) malformed_.push_back("client name without NUL");
        client_name_.assign(payload.begin(), std::find(payload.begin(), payload.end(), uint8_t{0}));
        return std::nullopt;
      case OPENRGB_REQUEST_CONTROLLER_COUNT:
        return encode_openrgb_packet(0, request.packet_id,
                                     encode_openrgb_u32(static_cast<uint32_t>(config_.controllers.size())));
      case OPENRGB_REQUEST_CONTROLLER_DATA: {
        if (controller == nullptr) return std::nullopt;
        // The lower of both versions wins: asked for 4 with 3 configured, the block uses 3. A
        // request without a 4-byte version counts as 0.
        const uint32_t asked = payload.size() == 4 ? decode_openrgb_u32(payload) : 0;
        const uint32_t version = std::min(asked, config_.protocol_version.value_or(0));
        return encode_openrgb_packet(index, request.packet_id, encode_openrgb_controller(*controller, version));
      }
      case OPENRGB_REQUEST_PROFILE_LIST: {
        OpenRGBWriter out;
        // Six bytes: the four of this size field and the two of the zero after it, an empty list.
        out.u32(6);
        out.u16(0);
        return encode_openrgb_packet(0, request.packet_id, out.take());
      }
      case OPENRGB_RESIZEZONE: {
        if (payload.size() != 8) malformed_.push_back("resize request is not 8 bytes");
        OpenRGBReader in(payload);
        const int32_t zone = in.i32();
        const int32_t size = in.i32();
        // The signs are checked before the casts, which would turn -1 into a huge number. With a
        // leds_max of 10, a size of 10 is taken and 11 is ignored without a note.
        if (controller && zone >= 0 && static_cast<size_t>(zone) < controller->zones.size() && size >= 0 &&
            static_cast<uint32_t>(size) <= controller->zones[static_cast<size_t>(zone)].leds_max) {
          controller->zones[static_cast<size_t>(zone)].leds_count = static_cast<uint32_t>(size);
          rebuild_test_leds(*controller);
        }
        return std::nullopt;
      }
      case OPENRGB_UPDATELEDS: {
        // The size check comes first, so a bad size is noted even when the device does not exist.
        if (!size_field_ok("update LEDs") || controller == nullptr) return std::nullopt;
        OpenRGBReader in(payload);
        in.u32();
        auto colors = in.colors();
        // An update with any other number of colours leaves the old ones in place.
        if (colors.size() == controller->leds.size()) controller->colors = std::move(colors);
        return std::nullopt;
      }
      case OPENRGB_UPDATEZONELEDS: {
        if (!size_field_ok("update zone LEDs") || controller == nullptr) return std::nullopt;
        OpenRGBReader in(payload);
        in.u32();
        const uint32_t zone = in.u32();
        auto colors = in.colors();
        if (zone >= controller->zones.size() || colors.size() != controller->zones[zone].leds_count) return std::nullopt;
        // A zone's colours start after those of all earlier zones: with zones of 3, 2 and 4 LEDs,
        // zone 2 starts at 5.
        size_t start = 0;
        for (uint32_t z = 0; z < zone; ++z) start += controller->zones[z].leds_count;
        std::copy(colors.begin(), colors.end(), controller->colors.begin() + static_cast<std::ptrdiff_t>(start));
        return std::nullopt;
      }
      case OPENRGB_SETCUSTOMMODE:
        if (controller) {
          if (const auto direct = controller->find_mode("direct")) controller->active_mode = static_cast<int32_t>(*direct);
        }
        return std::nullopt;
      case OPENRGB_UPDATEMODE: {
        if (!size_field_ok("update mode") || controller == nullptr) return std::nullopt;
        OpenRGBReader in(payload);
        in.u32();
        const int32_t mode = in.i32();
        if (mode >= 0 && static_cast<size_t>(mode) < controller->modes.size()) controller->active_mode = mode;
        return std::nullopt;
      }
      default:
        return std::nullopt;
    }
  } catch (const std::exception& error) {
    // Caught here because an exception leaving the connection's thread would end the test program.
    // The connection stays open and the next packet is read.
    malformed_.push_back(error.what());
    return std::nullopt;
  }
}

std::vector<SdkPacket> OpenRGBSdkServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

size_t OpenRGBSdkServer::count_of(uint32_t packet_id) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(received_.begin(), received_.end(),
                                           [&](const SdkPacket& p) { return p.packet_id == packet_id; }));
}

std::vector<OpenRGBController> OpenRGBSdkServer::controllers() const {
  std::lock_guard lock(mutex_);
  return config_.controllers;
}

void OpenRGBSdkServer::set_controllers(std::vector<OpenRGBController> controllers) {
  std::lock_guard lock(mutex_);
  // Connected clients are not told; a test that wants them to notice sends the packet itself with
  // send_to_clients().
  config_.controllers = std::move(controllers);
}

void OpenRGBSdkServer::set_reply_hook(ReplyHook hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

void OpenRGBSdkServer::answer_nothing() {
  // Replaces any hook set before. Requests are still recorded and applied.
  set_reply_hook([](const SdkPacket&, std::vector<uint8_t>&) { return ReplyAction::Drop; });
}

std::vector<std::string> OpenRGBSdkServer::malformed_requests() const {
  std::lock_guard lock(mutex_);
  return malformed_;
}

std::string OpenRGBSdkServer::client_name() const {
  std::lock_guard lock(mutex_);
  return client_name_;
}

}  // namespace brilvane::testing
