#pragma once
// Shared set-up of the OpenRGB transport tests: a fake clock and process table, a scratch
// application folder and a free loopback port.
#include <filesystem>
#include <memory>

#include "support/fake_monotonic_clock.h"
#include "support/fake_process_control.h"
#include "support/openrgb_sdk_server.h"
#include "transport/openrgb_transport.h"

namespace brilvane::testing {

// A fresh, empty folder below the system's temporary folder, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::filesystem::path& path() const { return path_; }
  // Creates a file (and its folders) with the given content and mode.
  std::filesystem::path write_file(const std::filesystem::path& relative, const std::string& content = "x",
                                   std::filesystem::perms perms = std::filesystem::perms::owner_all);

 private:
  std::filesystem::path path_;
};

struct TransportRig {
  FakeMonotonicClock clock;
  FakeProcessControl processes;
  ScratchFolder app_folder;
  int port = free_loopback_port();

  OpenRGBTransportServices services() {
    OpenRGBTransportServices services;
    services.clock = clock.clock();
    services.processes = &processes;
    services.app_base_dir = app_folder.path();
    services.sdk_timeouts = {1.0, 0.5, 2.0};
    services.log = [](const std::string&) {};
    return services;
  }
  std::unique_ptr<OpenRGBTransport> make(bool auto_start = false, std::optional<bool> swap_rb = false) {
    OpenRGBTransportOptions options;
    options.port = port;
    options.auto_start = auto_start;
    options.swap_rb = swap_rb;
    return std::make_unique<OpenRGBTransport>(options, services());
  }
  std::unique_ptr<OpenRGBSdkServer> serve(std::vector<OpenRGBController> controllers, uint32_t version = 4) {
    return std::make_unique<OpenRGBSdkServer>(OpenRGBSdkServer::Config{version, std::move(controllers), port});
  }
};

}  // namespace brilvane::testing
