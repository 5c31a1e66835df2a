#pragma once
// Shared set-up of the OpenRGB transport tests: a fake clock and process table, a scratch
// application folder and a free loopback port.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// The report lines a transport wrote; its own thread may write too.
class ReportedLines {
 public:
  void add(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  std::vector<std::string> all() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

struct TransportRig {
  FakeMonotonicClock clock;
  FakeProcessControl processes;
  ScratchFolder app_folder;
  std::string host = "127.0.0.1";
  int port = free_loopback_port();
  NameLookup name_lookup;  // none: the system's resolver
  OpenRGBClientTimeouts timeouts{1.0, 0.5, 2.0};
  std::shared_ptr<ReportedLines> reported = std::make_shared<ReportedLines>();

  OpenRGBTransportServices services() {
    OpenRGBTransportServices services;
    services.clock = clock.clock();
    services.processes = &processes;
    services.app_base_dir = app_folder.path();
    services.sdk_timeouts = timeouts;
    services.log = [reported = reported](const std::string& line) { reported->add(line); };
    services.name_lookup = name_lookup;
    return services;
  }
  std::vector<std::string> lines() const { return reported->all(); }
  std::unique_ptr<OpenRGBTransport> make(bool auto_start = false, std::optional<bool> swap_rb = false) {
    OpenRGBTransportOptions options;
    options.host = host;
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
