#pragma once
// Minimal stand-in; replaced by the real module.
// Client of the local OpenRGB server: device listing and per-LED colour updates.
#include <optional>
#include <string>
#include <vector>

#include "models/device.h"
#include "models/frames.h"

namespace brilvane {

struct OpenRGBTransportOptions {
  std::string host = "127.0.0.1";
  int port = 6742;
  bool auto_start = true;
  std::optional<std::string> executable_path;
  double connect_timeout_s = 8.0;
  std::optional<bool> swap_rb;
};

class OpenRGBTransport {
 public:
  explicit OpenRGBTransport(OpenRGBTransportOptions options = {});
  virtual ~OpenRGBTransport() = default;

  virtual std::vector<Device> discover_devices();
  virtual void disconnect();
  // Never throws; false on any failure.
  virtual bool send(const std::string& device_uuid, const LedFrame& frame);

  const OpenRGBTransportOptions& options() const { return options_; }

 private:
  OpenRGBTransportOptions options_;
};

}  // namespace brilvane
