#pragma once
// Folders of the source tree, for tests that check the data files shipped with the program.
#include <filesystem>

namespace brilvane::test {

// The source tree's `config` folder (shipped beside the executable by the build).
inline std::filesystem::path source_config_dir() {
  return std::filesystem::path(BRILVANE_SOURCE_DIR) / "config";
}

}  // namespace brilvane::test
