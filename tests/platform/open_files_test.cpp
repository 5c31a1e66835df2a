/*
 * Checks that a file shows up among this process's open files while a stream holds it and is gone
 * once the stream is destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/open_files.h"
#include "support/temp_folder.h"

namespace brilvane {
namespace {

TEST(OpenFiles, ListsFilesThisProcessHoldsOpen) {
  test::TempFolder folder;
  // Links are resolved first, as the match below compares whole paths.
  const auto file = std::filesystem::canonical(folder.path()) / "held.log";
  const auto contains = [&](const std::vector<std::filesystem::path>& files) {
    return std::find(files.begin(), files.end(), file) != files.end();
  };
  {
    std::ofstream held(file);
    EXPECT_TRUE(contains(files_open_in_this_process()));
  }
  EXPECT_FALSE(contains(files_open_in_this_process()));
}

}  // namespace
}  // namespace brilvane
