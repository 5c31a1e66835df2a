#pragma once
// DeviceManager: how the rest of the system finds devices. It lists the HID interfaces of our own
// controllers (the HID scan) and keeps the record of the last scan, holds the process's one
// OpenRGB client and lists its devices, and offers a complete identify handshake and an
// all-in-one discovery. Classification and candidate choice live in endpoint_classification.h.
//
// Ownership: owns `openrgb_transport` for its whole life. `transport` and `active_device` are
// shared with the device inventory, which stores the primary route's transport and device there.
// A transport that a later handshake replaces is released, never disconnected by the manager:
// it closes when no route holds it any more (HIDTransport closes on destruction).
//
// Threads: the manager has no lock and starts no thread. `discover_hid_endpoints` may run on any
// thread at any time (also overlapping another scan): it publishes only through
// last_hid_scan_info, which readers on any thread get whole. `identify_device`, `auto_discover`
// and `disconnect` write `transport` and `active_device`; like every other writer or reader of
// those two fields they must run under the device inventory's discovery lock and then its control
// lock. The configuration fields never change after construction.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/routing/endpoint_classification.h"
#include "app/routing/hid_scan.h"
#include "models/device.h"
#include "transport/hid_transport.h"
#include "transport/openrgb_options.h"
#include "transport/openrgb_transport.h"
#include "utils/json_convert.h"

namespace brilvane {

// Bounds of the identify reply wait. A controller answers within a few milliseconds; the upper
// bound keeps a stored value from holding the discovery and control locks for long on an
// interface that never answers.
inline constexpr int64_t IDENTIFY_TIMEOUT_MIN_MS = 20;
inline constexpr int64_t IDENTIFY_TIMEOUT_MAX_MS = 1000;

// Construction arguments, as the controller takes them from the `hid` and `openrgb` settings.
struct DeviceManagerOptions {
  Json vid;                          // integer or integer literal text; null or unreadable: BRILVANE_USB_VID
  Json pid;                          // likewise, BRILVANE_USB_PID
  Json usage_page;                   // likewise, BRILVANE_USB_USAGE_PAGE
  int64_t identify_timeout_ms = 60;  // clamped to IDENTIFY_TIMEOUT_MIN_MS..IDENTIFY_TIMEOUT_MAX_MS
  int64_t auto_identify_limit = 4;   // at least 1 is used
  bool openrgb_enabled = true;
  std::string openrgb_host = "127.0.0.1";
  int64_t openrgb_port = 6742;
  bool openrgb_auto_start = false;
  Json openrgb_executable_path;  // a non-empty text, or no configured program
  bool openrgb_swap_rb = false;
};

// The OpenRGB transport's services on this system: the system's clock and processes, and the
// application folder as the home of the bundled server.
OpenRGBTransportServices system_openrgb_services();

class DeviceManager {
 public:
  // Builds the OpenRGB client whether OpenRGB is enabled or not; nothing is opened or started.
  // `openrgb_services` default to the system's with the application folder as `app_base_dir`.
  explicit DeviceManager(DeviceManagerOptions options = {},
                         std::optional<OpenRGBTransportServices> openrgb_services = std::nullopt);
  DeviceManager(const DeviceManager&) = delete;
  DeviceManager& operator=(const DeviceManager&) = delete;

  // The port the OpenRGB transport is given for a stored one: a port no TCP connection can use
  // would only fail every connect, so the usual one is taken instead.
  static int usable_openrgb_port(int64_t port);
  // Tolerant integer reading (see coerce_int in utils/json_convert.h).
  static int64_t _coerce_int(const Json& value, int64_t fallback);
  static EndpointPriority _endpoint_priority(const DiscoveredEndpoint& endpoint);
  static EndpointClassification classify_endpoint(const DiscoveredEndpoint& endpoint);
  static EndpointClassification classify_endpoint(const Json& record);
  // The strong matches to identify, at most max(2, auto_identify_limit), each path once.
  std::vector<DiscoveredEndpoint> prioritized_identify_candidates(
      const std::vector<DiscoveredEndpoint>& endpoints) const;

  // Enumerates the configured ids and returns the accepted interfaces in priority order; opens
  // nothing. Replaces last_hid_scan_info when it completes; an enumeration error reaches the
  // caller and leaves the previous record.
  std::vector<DiscoveredEndpoint> discover_hid_endpoints();

  // Opens the endpoint, sends the identify request and waits identify_timeout_ms for the reply.
  // On success `transport` and `active_device` become the new open transport and the device,
  // which is returned. Every failure gives null: a failed open leaves no trace, any later failure
  // (I/O error, silence, unusable reply) closes the transport first.
  std::shared_ptr<const Device> identify_device(const DiscoveredEndpoint& endpoint);

  // The OpenRGB server's devices; empty without a connection, and empty without touching the
  // client while OpenRGB is disabled.
  std::vector<Device> discover_openrgb_devices();

  // Identified HID devices, then OpenRGB devices; the placeholder device when both are empty.
  std::vector<Device> auto_discover();

  // Closes and clears `transport`, and disconnects the OpenRGB client while OpenRGB is enabled.
  // `active_device` stays.
  void disconnect();

  // The record of the last completed scan; {0, 0, []} before the first. Any thread.
  std::shared_ptr<const HidScanInfo> last_hid_scan_info() const;

  const DeviceManagerOptions options;  // the arguments as given
  const int64_t vid;
  const int64_t pid;
  const int64_t usage_page;
  const int identify_timeout_ms;
  const int auto_identify_limit;
  const bool openrgb_enabled;
  std::shared_ptr<HIDTransport> transport;
  std::unique_ptr<OpenRGBTransport> openrgb_transport;
  std::shared_ptr<const Device> active_device;

 private:
  mutable std::mutex scan_info_mutex_;  // guards only the pointer swap, never a scan
  std::shared_ptr<const HidScanInfo> last_hid_scan_info_ = std::make_shared<const HidScanInfo>();
};

}  // namespace brilvane
