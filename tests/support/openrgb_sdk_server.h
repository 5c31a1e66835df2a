#pragma once
// A small OpenRGB SDK server for tests: listens on a loopback port (or the address given), speaks the real wire format
// (protocol versions 0 to 4 as the client asks), keeps its controllers' state (zone sizes, active
// mode, colours) and records every packet it receives. Tests can rewrite or drop any reply, send
// unannounced packets and close connections.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/heap_mutex.h"
#include "transport/openrgb_records.h"

namespace brilvane::testing {

struct SdkPacket {
  uint32_t device_index = 0;
  uint32_t packet_id = 0;
  std::vector<uint8_t> payload;
};

class OpenRGBSdkServer {
 public:
  struct Config {
    std::optional<uint32_t> protocol_version = 4;  // none: the version request goes unanswered
    std::vector<OpenRGBController> controllers;
    int port = 0;  // 0: any free port
    std::string host = "127.0.0.1";  // the numeric address it listens at ("::1", "0.0.0.0", "::" ...)
  };
  enum class ReplyAction { Send, Drop, SendAndClose };
  // Sees each reply (a whole packet) before it goes out; may change it or choose another action.
  using ReplyHook = std::function<ReplyAction(const SdkPacket& request, std::vector<uint8_t>& reply)>;

  explicit OpenRGBSdkServer(Config config);
  ~OpenRGBSdkServer();
  OpenRGBSdkServer(const OpenRGBSdkServer&) = delete;
  OpenRGBSdkServer& operator=(const OpenRGBSdkServer&) = delete;

  int port() const { return port_; }
  std::vector<SdkPacket> received() const;
  size_t count_of(uint32_t packet_id) const;
  std::vector<OpenRGBController> controllers() const;
  void set_controllers(std::vector<OpenRGBController> controllers);
  void set_reply_hook(ReplyHook hook);
  // Takes every connection and request and answers none (a server that accepts and never answers).
  void answer_nothing();
  // Send a device-list-changed notice ahead of every reply.
  void set_unsolicited_notices(bool on) { unsolicited_ = on; }
  // Size fields or lengths that did not match what the packet carried.
  std::vector<std::string> malformed_requests() const;
  std::string client_name() const;
  // Ends every open client connection; the server keeps listening.
  void drop_connections();
  // A request with this id ends its connection as it arrives, unanswered (a server that fails at
  // that step); none: no such request.
  void close_on_request(std::optional<uint32_t> packet_id) { close_on_ = packet_id.value_or(NO_PACKET); }
  // While paused the server reads nothing more from its clients (their packets pile up in the
  // socket buffers, as with a server that hangs); resuming reads on where it stopped. New
  // connections are still taken meanwhile, as the system takes them for a frozen process.
  void pause_reading(bool paused);
  // From now on each colour update takes this long to reach the LEDs, as a device's own write
  // does. A connection's requests are taken one after another, each connection's on a thread of
  // its own, so what one connection still holds may be shown after what another sent later.
  void set_colour_update_time(std::chrono::milliseconds time) { colour_update_time_ = time; }
  // How many client connections were taken so far, and how many are open still (a connection
  // the client closed counts until the server has read it to its end).
  size_t connections_accepted() const;
  size_t open_connections() const;
  // Writes `bytes` as they are to every open client connection (such as the rest of a reply that
  // a hook cut short).
  void send_to_clients(const std::vector<uint8_t>& bytes);

 private:
  void accept_loop();
  // Waits until a packet has begun to arrive on `fd` while reading is not paused; false once the
  // connection failed.
  bool await_next_packet(int fd);
  void serve(int fd);
  std::optional<std::vector<uint8_t>> reply_to(const SdkPacket& request);
  void note_malformed(std::string what);

  Config config_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> unsolicited_{false};
  static constexpr uint32_t NO_PACKET = 0xFFFFFFFFu;
  std::atomic<uint32_t> close_on_{NO_PACKET};
  std::atomic<std::chrono::milliseconds> colour_update_time_{std::chrono::milliseconds(0)};
  mutable test::HeapMutex<> mutex_;
  std::condition_variable_any reading_resumed_;
  bool reading_paused_ = false;  // guarded by mutex_
  std::vector<SdkPacket> received_;
  std::vector<std::string> malformed_;
  std::string client_name_;
  ReplyHook hook_;
  std::vector<int> connection_fds_;
  size_t connections_accepted_ = 0;
  std::vector<std::thread> connection_threads_;
  std::thread accept_thread_;
};

// A loopback port on which nothing listens (taken from a server that was closed again): where a
// test points a program it wants to find no OpenRGB server, whatever runs on this machine.
int free_loopback_port();

// Builders for test controllers.
OpenRGBMode make_test_mode(std::string name, uint32_t color_mode);
OpenRGBZone make_test_zone(std::string name, uint32_t leds, uint32_t leds_max = 300);
// A controller with modes "Static" (active) and "Direct" (per-LED) and the given zones; its LED
// list is rebuilt from the zones.
OpenRGBController make_test_controller(std::string name, int32_t type, std::vector<OpenRGBZone> zones);
// Rebuilds the LED list and colours from the zone sizes (used after a resize too).
void rebuild_test_leds(OpenRGBController& controller);

}  // namespace brilvane::testing
