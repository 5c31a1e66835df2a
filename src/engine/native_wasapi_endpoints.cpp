// Endpoint listings and names of NativeWasapiLoopback. Nothing here fails outward: a failure gives
// an empty listing or a fallback name.
#include <string>

#include "engine/native_wasapi_loopback.h"

namespace brilvane {

using namespace platform;

namespace {

const char* const OUTPUT_DEVICE_PREFIX = "Output Device ";
const char* const DEFAULT_OUTPUT_NAME = "Default Output";

}  // namespace

void NativeWasapiLoopback::_propvariant_clear(PropertyValue& prop) { prop.clear(); }

// The fallback stands unless every step succeeds: the store opens, the property is read, and it
// holds non-empty text of type VT_LPWSTR.
std::string NativeWasapiLoopback::_device_friendly_name(AudioEndpoint& device, const std::string& fallback) {
  PropertyValue value;
  std::shared_ptr<PropertyStore> store;
  std::string name = fallback;
  if (device.open_property_store(STGM_READ, store).ok && store &&
      store->get_value(PKEY_DEVICE_FRIENDLY_NAME, value).ok) {
    if (value.vt == VT_LPWSTR && value.has_text && !value.text.empty()) name = value.text;
  }
  // Runs whether or not a value was read, so whatever get_value put there is given up on both
  // paths.
  _propvariant_clear(value);
  return name;
}

std::vector<AudioEndpointDeviceEntry> NativeWasapiLoopback::_enum_devices(AudioEndpointEnumerator& enumerator,
                                                                          int data_flow, int state_mask) {
  std::vector<AudioEndpointDeviceEntry> entries;
  std::shared_ptr<AudioEndpointCollection> collection;
  UINT count = 0;
  if (enumerator.enum_audio_endpoints(data_flow, state_mask, collection).failed() || !collection ||
      collection->get_count(count).failed()) {
    return entries;
  }
  for (UINT index = 0; index < count; ++index) {
    std::shared_ptr<AudioEndpoint> device;
    // A skipped endpoint leaves a gap in the numbering: if item 1 of 3 fails, the entries carry
    // indices 0 and 2. Callers must therefore match on endpoint_index, never on the place in the
    // vector.
    if (collection->item(index, device).failed() || !device) continue;
    const int endpoint_index = static_cast<int>(index);
    std::string name = _device_friendly_name(*device, OUTPUT_DEVICE_PREFIX + std::to_string(endpoint_index));
    std::string id;
    // An endpoint without a readable id is still listed; clearing drops anything the failed call
    // may have written.
    if (device->get_id(id).failed()) id.clear();
    // The device is moved last, after its name and id have been read through it.
    entries.push_back({endpoint_index, std::move(name), std::move(id), std::move(device)});
  }
  return entries;
}

std::vector<AudioEndpointEntry> NativeWasapiLoopback::_list_devices(int data_flow, int state_mask,
                                                                    const AudioSystemPtr& system) {
  std::vector<AudioEndpointEntry> listing;
  try {
    std::shared_ptr<AudioEndpointEnumerator> enumerator;
    if (!system || system->create_enumerator(enumerator).failed() || !enumerator) return listing;
    for (auto& entry : _enum_devices(*enumerator, data_flow, state_mask)) {
      // Only index, name and id are copied out; the endpoint itself is released with the temporary
      // entries when the loop ends.
      listing.push_back({entry.endpoint_index, std::move(entry.friendly_name), std::move(entry.id)});
    }
  } catch (...) {
    // A listing never fails outward; what was gathered so far stands.
  }
  return listing;
}

std::vector<AudioEndpointEntry> NativeWasapiLoopback::list_render_devices(const AudioSystemPtr& system) {
  return _list_devices(E_RENDER, DEVICE_STATE_ACTIVE, system);
}

std::vector<AudioEndpointEntry> NativeWasapiLoopback::list_capture_devices(const AudioSystemPtr& system) {
  return _list_devices(E_CAPTURE, DEVICE_STATE_ACTIVE, system);
}

std::vector<AudioEndpointEntry> NativeWasapiLoopback::list_all_render_devices(const AudioSystemPtr& system) {
  // Positions count within this wider collection, so an index from here need not mean the same
  // endpoint in list_render_devices. With an inactive endpoint in front, index 1 here can be index
  // 0 there.
  return _list_devices(E_RENDER, DEVICE_STATE_ALL, system);
}

std::vector<AudioEndpointEntry> NativeWasapiLoopback::list_all_capture_devices(const AudioSystemPtr& system) {
  return _list_devices(E_CAPTURE, DEVICE_STATE_ALL, system);
}

std::string NativeWasapiLoopback::default_device_name(int data_flow, const AudioSystemPtr& system) {
  try {
    std::shared_ptr<AudioEndpointEnumerator> enumerator;
    if (!system || system->create_enumerator(enumerator).failed() || !enumerator) return DEFAULT_OUTPUT_NAME;
    // The same role order as the capture thread's choose_endpoint, so the name shown belongs to
    // the endpoint a capture without an index would open. Keep the two in step.
    for (const int role : {E_MULTIMEDIA, E_CONSOLE, E_COMMUNICATIONS}) {
      std::shared_ptr<AudioEndpoint> device;
      if (enumerator->get_default_audio_endpoint(data_flow, role, device).failed() || !device) continue;
      // The first endpoint found settles the result: if its name cannot be read, the fallback is
      // returned and no further role is tried.
      return _device_friendly_name(*device, DEFAULT_OUTPUT_NAME);
    }
  } catch (...) {
    // Falls through to the fallback name.
  }
  return DEFAULT_OUTPUT_NAME;
}

std::string NativeWasapiLoopback::render_endpoint_name(int endpoint_index, const AudioSystemPtr& system) {
  // Builds a fresh listing of the active endpoints at each call, so the name follows devices that
  // come and go.
  for (const auto& entry : list_render_devices(system)) {
    if (entry.endpoint_index == endpoint_index) return entry.friendly_name;
  }
  // The same text _enum_devices gives an endpoint without a readable name, so the result does not
  // tell a missing endpoint from a nameless one.
  return OUTPUT_DEVICE_PREFIX + std::to_string(endpoint_index);
}

}  // namespace brilvane
