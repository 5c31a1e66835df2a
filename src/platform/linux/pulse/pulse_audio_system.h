#pragma once
// The audio endpoint layer over PulseAudio (works against PipeWire's Pulse server too):
// render endpoints are sinks, capture endpoints are sources other than sink monitors, friendly
// names are the devices' descriptions and the default endpoint of every role is the server's
// default sink or source. Each enumerator holds its own server connection.
#include "platform/audio/audio_endpoint_api.h"

namespace brilvane::platform::pulse {

class PulseAudioSystem final : public AudioSystem {
 public:
  CallStatus create_enumerator(std::shared_ptr<AudioEndpointEnumerator>& enumerator) override;
};

}  // namespace brilvane::platform::pulse
