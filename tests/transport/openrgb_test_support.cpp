/*
 * Makes and removes private folder trees for tests: the constructor claims an unused name,
 * write_file plants files with set modes, and the destructor deletes the tree.
 */
#include "openrgb_test_support.h"

#include <atomic>
#include <fstream>

#include <unistd.h>

namespace brilvane::testing {
namespace {

constexpr auto FOLDER_PERMS = std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                              std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                              std::filesystem::perms::others_exec;

}  // namespace

ScratchFolder::ScratchFolder() {
  // The process id keeps test programs running side by side apart, and the atomic counter does so
  // for objects within one program.
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("brilvane-orgb-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  std::filesystem::permissions(path_, FOLDER_PERMS);
}

ScratchFolder::~ScratchFolder() {
  // Taking an error code keeps a failed removal from throwing out of the destructor, which would
  // end the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchFolder::write_file(const std::filesystem::path& relative, const std::string& content,
                                                std::filesystem::perms perms) {
  const auto target = path_ / relative;
  std::filesystem::create_directories(target.parent_path());
  // Whatever the umask, the folders are writable by their owner alone, as a server program's
  // folders must be.
  for (auto folder = target.parent_path(); folder != path_; folder = folder.parent_path()) {
    std::filesystem::permissions(folder, FOLDER_PERMS);
  }
  std::ofstream(target, std::ios::binary) << content;
  // Set after writing, since the requested mode may lack the owner's write bit.
  std::filesystem::permissions(target, perms);
  return target;
}

}  // namespace brilvane::testing
