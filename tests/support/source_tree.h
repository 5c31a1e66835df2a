#pragma once
// Folders of the source tree, for tests that check the data files shipped with the program or read
// fixtures kept beside the tests.
#include <filesystem>

namespace brilvane::test {

// The root of the source tree.
inline std::filesystem::path source_tree_dir() { return std::filesystem::path(BRILVANE_SOURCE_DIR); }

// The source tree's `config` folder (shipped beside the executable by the build).
inline std::filesystem::path source_config_dir() { return source_tree_dir() / "config"; }

}  // namespace brilvane::test
