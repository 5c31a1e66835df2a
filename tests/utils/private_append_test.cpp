// Appending to a file only its user may read: the file is created private, bytes go to its end, and
// a failure names its step and the system's error.
#include "utils/private_append.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "support/temp_folder.h"

namespace brilvane {
namespace {

TEST(PrivateAppend, CreatesTheFileForItsUserAloneAndAddsAtTheEnd) {
  test::TempFolder folder;
  const auto file = folder / "record.log";
  EXPECT_EQ(append_private_file(file, "one\n"), std::nullopt);
  EXPECT_EQ(append_private_file(file, "two\n"), std::nullopt);
  EXPECT_EQ(test::read_bytes(file), "one\ntwo\n");
  struct stat info{};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(PrivateAppend, AFailureNamesItsStepAndTheSystemError) {
  test::TempFolder folder;
  const auto missing = append_private_file(folder / "no such folder" / "record.log", "x");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->step, AppendFailure::Step::open);
  EXPECT_EQ(missing->error, ENOENT);
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const auto full = append_private_file("/dev/full", "x");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->step, AppendFailure::Step::write);
  EXPECT_EQ(full->error, ENOSPC);
}

}  // namespace
}  // namespace brilvane
