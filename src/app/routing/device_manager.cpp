/*
 * Turns the stored options into checked values, then finds devices through the HID scan, the
 * identify handshake and the OpenRGB client. In a full discovery the scan's endpoints are narrowed
 * to a few candidates, each gets a handshake, and the OpenRGB devices are appended last. A
 * successful handshake also leaves its open transport and device in the shared fields, so the last
 * success decides what they hold. Only the scan record has a lock here; the shared fields rely on
 * the caller's locks.
 */
#include "app/routing/device_manager.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

#include "transport/device_from_identify.h"
#include "transport/protocol.h"
#include "utils/path_utils.h"

namespace brilvane {
namespace {

constexpr int DEFAULT_OPENRGB_PORT = 6742;

// Clamped because a plain cast could wrap onto a real id: 4294967297 becomes INT_MAX here, not 1.
int to_int_range(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

OpenRGBTransportOptions openrgb_options_of(const DeviceManagerOptions& options) {
  OpenRGBTransportOptions result;
  result.host = options.openrgb_host;
  result.port = DeviceManager::usable_openrgb_port(options.openrgb_port);
  result.auto_start = options.openrgb_auto_start;
  if (options.openrgb_executable_path.is_string() && !options.openrgb_executable_path.empty()) {
    result.executable_path = options.openrgb_executable_path.get<std::string>();
  }
  // Always given, so the client's environment fallback never applies.
  result.swap_rb = options.openrgb_swap_rb;
  return result;
}

}  // namespace

OpenRGBTransportServices system_openrgb_services() {
  OpenRGBTransportServices services;
  services.app_base_dir = app_base_dir();
  return services;
}

// `options` is declared first in the class and so initialised first; the other initialisers read
// that member, as `opts` is already moved from. A timeout of 5 becomes 20 and one of 5000 becomes
// 1000.
DeviceManager::DeviceManager(DeviceManagerOptions opts, std::optional<OpenRGBTransportServices> openrgb_services)
    : options(std::move(opts)),
      vid(_coerce_int(options.vid, BRILVANE_USB_VID)),
      pid(_coerce_int(options.pid, BRILVANE_USB_PID)),
      usage_page(_coerce_int(options.usage_page, BRILVANE_USB_USAGE_PAGE)),
      identify_timeout_ms(static_cast<int>(
          std::clamp(options.identify_timeout_ms, IDENTIFY_TIMEOUT_MIN_MS, IDENTIFY_TIMEOUT_MAX_MS))),
      auto_identify_limit(to_int_range(std::max<int64_t>(1, options.auto_identify_limit))),
      openrgb_enabled(options.openrgb_enabled),
      openrgb_transport(std::make_unique<OpenRGBTransport>(
          openrgb_options_of(options), openrgb_services ? std::move(*openrgb_services) : system_openrgb_services())) {}

int DeviceManager::usable_openrgb_port(int64_t port) {
  return port >= 1 && port <= 65535 ? static_cast<int>(port) : DEFAULT_OPENRGB_PORT;
}

int64_t DeviceManager::_coerce_int(const Json& value, int64_t fallback) { return coerce_int(value, fallback); }

EndpointPriority DeviceManager::_endpoint_priority(const DiscoveredEndpoint& endpoint) {
  return endpoint_priority(endpoint);
}

EndpointClassification DeviceManager::classify_endpoint(const DiscoveredEndpoint& endpoint) {
  // The namespace qualifier is needed: the bare name would find this class's own overloads and
  // recurse.
  return brilvane::classify_endpoint(endpoint);
}

EndpointClassification DeviceManager::classify_endpoint(const Json& record) {
  return brilvane::classify_endpoint(record);
}

std::vector<DiscoveredEndpoint> DeviceManager::prioritized_identify_candidates(
    const std::vector<DiscoveredEndpoint>& endpoints) const {
  // The limit can be as low as 1, yet two strong matches still pass, since the cut is at max(2,
  // limit).
  return identify_candidates(endpoints, auto_identify_limit);
}

std::vector<DiscoveredEndpoint> DeviceManager::discover_hid_endpoints() {
  // Ids beyond int reach the enumeration as values no USB interface has.
  const auto rows = HIDTransport::enumerate_devices(to_int_range(vid), to_int_range(pid));
  // The filter gets the full 64-bit ids, not the clamped ones.
  HidScanResult scan = scan_hid_rows(rows, vid, pid, usage_page);
  auto info = std::make_shared<const HidScanInfo>(std::move(scan.info));
  {
    // The record is built before the lock is taken, so readers wait only for a pointer swap and
    // keep any older record they hold.
    std::lock_guard lock(scan_info_mutex_);
    last_hid_scan_info_ = std::move(info);
  }
  return std::move(scan.endpoints);
}

std::shared_ptr<const HidScanInfo> DeviceManager::last_hid_scan_info() const {
  std::lock_guard lock(scan_info_mutex_);
  return last_hid_scan_info_;
}

std::shared_ptr<const Device> DeviceManager::identify_device(const DiscoveredEndpoint& endpoint) {
  // Kept local until a device is known, so a failed handshake leaves the previous `transport` and
  // `active_device` in place.
  auto candidate = std::make_shared<HIDTransport>();
  if (!candidate->connect(endpoint.path)) return nullptr;
  std::shared_ptr<const Device> device;
  try {
    candidate->send(build_identify_packet());
    const std::vector<uint8_t> reply = candidate->receive(identify_timeout_ms);
    if (!reply.empty()) {
      device = std::make_shared<const Device>(device_from_identify_reply(
          parse_identify_response(reply), endpoint.product_string, endpoint.vendor_id, endpoint.product_id));
    }
  } catch (const std::exception&) {
    // A failed handshake is simply no device; the inventory's own handshake records reasons.
  }
  // Reached with no device after silence as well as after an exception; the interface was opened,
  // so it is closed here.
  if (!device) {
    candidate->disconnect();
    return nullptr;
  }
  transport = std::move(candidate);
  active_device = device;
  return device;
}

std::vector<Device> DeviceManager::discover_openrgb_devices() {
  if (!openrgb_enabled) return {};
  return openrgb_transport->discover_devices();
}

std::vector<Device> DeviceManager::auto_discover() {
  std::vector<Device> devices;
  // An enumeration error leaves this method before OpenRGB is asked. With two controllers
  // answering, both are listed but `transport` stays with the second.
  for (const DiscoveredEndpoint& candidate : prioritized_identify_candidates(discover_hid_endpoints())) {
    if (auto device = identify_device(candidate)) devices.push_back(*device);
  }
  for (Device& device : discover_openrgb_devices()) devices.push_back(std::move(device));
  if (devices.empty()) devices.push_back(make_placeholder_device());
  return devices;
}

void DeviceManager::disconnect() {
  if (transport) {
    // Closed explicitly, because dropping this reference alone would leave the interface open
    // while another holder shares it.
    transport->disconnect();
    transport.reset();
  }
  if (openrgb_enabled) openrgb_transport->disconnect();
}

}  // namespace brilvane
