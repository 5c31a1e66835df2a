/*
 * Answers endpoint queries from a sound server: an enumerator asks for sinks or sources, wraps the
 * answer in a collection, the collection hands out endpoints, and an endpoint creates the record
 * stream for its device. create_enumerator opens one connection, and enumerator, collections,
 * endpoints and streams share it, so it stays open until the last of them is gone. Collections and
 * endpoints hold copies of the device data taken at listing time; later changes on the server show
 * only in a new query.
 */
#include "platform/linux/pulse/pulse_audio_system.h"

#include <algorithm>

#include "platform/linux/pulse/pulse_connection.h"
#include "platform/linux/pulse/pulse_record_stream.h"

namespace brilvane::platform::pulse {
namespace {

class PulsePropertyStore final : public PropertyStore {
 public:
  explicit PulsePropertyStore(std::string description) : description_(std::move(description)) {}
  // A key other than the friendly name also succeeds and leaves the value cleared, so callers must
  // check has_text or vt and not the status alone.
  CallStatus get_value(const PropertyKey& key, PropertyValue& value) override {
    value.clear();
    if (key == PKEY_DEVICE_FRIENDLY_NAME) {
      value.vt = VT_LPWSTR;
      value.has_text = true;
      value.text = description_;
    }
    return CallStatus::success();
  }

 private:
  std::string description_;
};

class PulseEndpoint final : public AudioEndpoint {
 public:
  PulseEndpoint(std::shared_ptr<PulseConnection> connection, PulseDeviceInfo device, int data_flow)
      : connection_(std::move(connection)), device_(std::move(device)), data_flow_(data_flow) {}

  // Each call makes a separate stream object, and nothing is sent to the server until its
  // initialize. The data flow goes along because initialize uses it to decide whether loopback is
  // required.
  CallStatus activate(std::shared_ptr<AudioClient>& client) override {
    client = std::make_shared<PulseRecordStream>(connection_, device_, data_flow_);
    return CallStatus::success();
  }
  CallStatus open_property_store(DWORD, std::shared_ptr<PropertyStore>& store) override {
    store = std::make_shared<PulsePropertyStore>(device_.description);
    return CallStatus::success();
  }
  CallStatus get_id(std::string& id) override {
    id = device_.name;  // the sink's or source's name, e.g. alsa_output.usb-…analog-stereo
    return CallStatus::success();
  }

 private:
  std::shared_ptr<PulseConnection> connection_;
  PulseDeviceInfo device_;
  int data_flow_;
};

class PulseCollection final : public AudioEndpointCollection {
 public:
  PulseCollection(std::shared_ptr<PulseConnection> connection, std::vector<PulseDeviceInfo> devices, int data_flow)
      : connection_(std::move(connection)), devices_(std::move(devices)), data_flow_(data_flow) {}

  CallStatus get_count(UINT& count) override {
    count = static_cast<UINT>(devices_.size());
    return CallStatus::success();
  }
  CallStatus item(UINT index, std::shared_ptr<AudioEndpoint>& endpoint) override {
    // Valid indexes run from 0 to count - 1; with two devices, index 2 fails and the caller's
    // endpoint pointer is left as it was.
    if (index >= devices_.size()) return CallStatus::failure(PULSE_ERROR_KIND, "item: index out of range");
    endpoint = std::make_shared<PulseEndpoint>(connection_, devices_[index], data_flow_);
    return CallStatus::success();
  }

 private:
  std::shared_ptr<PulseConnection> connection_;
  std::vector<PulseDeviceInfo> devices_;
  int data_flow_;
};

class PulseEnumerator final : public AudioEndpointEnumerator {
 public:
  explicit PulseEnumerator(std::shared_ptr<PulseConnection> connection) : connection_(std::move(connection)) {}

  // Every device the server lists is present and usable, so it counts as active; a mask without
  // the active state selects nothing.
  CallStatus enum_audio_endpoints(int data_flow, int state_mask,
                                  std::shared_ptr<AudioEndpointCollection>& collection) override {
    std::vector<PulseDeviceInfo> devices;
    // The server is asked even when the mask will select nothing, so a lost connection or an
    // unknown data flow is still reported as a failure instead of an empty collection.
    if (CallStatus status = list(data_flow, devices); status.failed()) return status;
    if ((state_mask & DEVICE_STATE_ACTIVE) == 0) devices.clear();
    collection = std::make_shared<PulseCollection>(connection_, std::move(devices), data_flow);
    return CallStatus::success();
  }

  // The role argument is ignored. A server without a usable default gives success with a null
  // endpoint, so callers must test the pointer as well as the status.
  CallStatus get_default_audio_endpoint(int data_flow, int, std::shared_ptr<AudioEndpoint>& endpoint) override {
    endpoint.reset();
    PulseServerDefaults defaults;
    if (CallStatus status = connection_->server_defaults(defaults); status.failed()) return status;
    std::vector<PulseDeviceInfo> devices;
    // Defaults and devices come from two separate requests. If the default device disappears in
    // between, its name is not found and the endpoint stays null.
    if (CallStatus status = list_all(data_flow, devices); status.failed()) return status;
    const std::string& wanted = data_flow == E_RENDER ? defaults.sink : defaults.source;
    const auto found = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.name == wanted; });
    // Unnamed devices are stored with an empty name, so without the empty check a missing default
    // could match one of them.
    if (!wanted.empty() && found != devices.end()) {
      endpoint = std::make_shared<PulseEndpoint>(connection_, *found, data_flow);
    }
    return CallStatus::success();
  }

 private:
  // All sinks, or all sources (a default source may be a monitor).
  CallStatus list_all(int data_flow, std::vector<PulseDeviceInfo>& devices) {
    if (data_flow == E_RENDER) return connection_->list_sinks(devices);
    if (data_flow == E_CAPTURE) return connection_->list_sources(devices);
    return CallStatus::failure(PULSE_ERROR_KIND, "unknown data flow");
  }
  // The listed endpoints: monitors are recorded through their sink, not listed as capture devices.
  CallStatus list(int data_flow, std::vector<PulseDeviceInfo>& devices) {
    if (CallStatus status = list_all(data_flow, devices); status.failed()) return status;
    // Sinks are stored with is_monitor false, so this filter shortens only source listings.
    std::erase_if(devices, [](const PulseDeviceInfo& d) { return d.is_monitor; });
    return CallStatus::success();
  }

  std::shared_ptr<PulseConnection> connection_;
};

}  // namespace

CallStatus PulseAudioSystem::create_enumerator(std::shared_ptr<AudioEndpointEnumerator>& enumerator) {
  std::shared_ptr<PulseConnection> connection;
  // Connecting can block for up to PULSE_CONNECT_TIMEOUT_S; on failure the caller's enumerator is
  // left unchanged.
  if (CallStatus status = PulseConnection::connect(connection); status.failed()) return status;
  enumerator = std::make_shared<PulseEnumerator>(std::move(connection));
  return CallStatus::success();
}

}  // namespace brilvane::platform

namespace brilvane::platform {

// The static local is initialised once even when several threads make the first call together, and
// later calls return the same object.
std::shared_ptr<AudioSystem> default_audio_system() {
  static const std::shared_ptr<AudioSystem> system = std::make_shared<pulse::PulseAudioSystem>();
  return system;
}

}  // namespace brilvane::platform
