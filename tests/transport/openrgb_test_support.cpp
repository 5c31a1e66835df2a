#include "openrgb_test_support.h"

#include <atomic>
#include <fstream>

#include <unistd.h>

namespace brilvane::testing {

int free_loopback_port() {
  OpenRGBSdkServer probe(OpenRGBSdkServer::Config{});
  return probe.port();
}

ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("brilvane-orgb-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchFolder::write_file(const std::filesystem::path& relative, const std::string& content,
                                                std::filesystem::perms perms) {
  const auto target = path_ / relative;
  std::filesystem::create_directories(target.parent_path());
  std::ofstream(target, std::ios::binary) << content;
  std::filesystem::permissions(target, perms);
  return target;
}

}  // namespace brilvane::testing
