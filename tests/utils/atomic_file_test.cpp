#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "support/temp_folder.h"
#include "utils/atomic_file.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

size_t entry_count(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicFile, ReplacesWholeAndKeepsMode) {
  test::TempFolder folder;
  const fs::path target = folder / "doc.json";
  write_file_atomically(target, "first");
  EXPECT_EQ(test::read_bytes(target), "first");

  ::chmod(target.c_str(), 0640);
  write_file_atomically(target, "second, longer");
  EXPECT_EQ(test::read_bytes(target), "second, longer");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(entry_count(folder.path()), 1u);  // no temporary file left behind
}

TEST(AtomicFile, UncommittedWriteLeavesTargetIntact) {
  test::TempFolder folder;
  const fs::path target = folder / "doc.json";
  write_file_atomically(target, "old");
  {
    StagedFile staged(target);
    staged.write("new");
    EXPECT_EQ(test::read_bytes(target), "old");
    EXPECT_EQ(test::read_bytes(staged.temporary_path()), "new");
  }
  EXPECT_EQ(test::read_bytes(target), "old");
  EXPECT_EQ(entry_count(folder.path()), 1u);
}

TEST(AtomicFile, CrashBeforeRenameLeavesTargetIntact) {
  test::TempFolder folder;
  const fs::path target = folder / "doc.json";
  write_file_atomically(target, "old");

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The process dies between writing the new content and the rename.
    StagedFile staged(target);
    staged.write("half of the new");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(test::read_bytes(target), "old");
  EXPECT_EQ(entry_count(folder.path()), 2u);  // the orphaned temporary file, never the target

  write_file_atomically(target, "next");
  EXPECT_EQ(test::read_bytes(target), "next");
}

TEST(AtomicFile, MissingFolderFails) {
  test::TempFolder folder;
  EXPECT_THROW(write_file_atomically(folder / "absent" / "doc.json", "x"), fs::filesystem_error);
}

TEST(AtomicFile, ACleanUpRunningMeanwhileNeverTakesASaveUnderWay) {
  test::TempFolder folder;
  const fs::path target = folder / "doc.json";
  std::atomic<bool> saving{true};
  std::thread cleaner([&] {
    while (saving) remove_stale_staged_files(target);
  });
  int failures = 0;
  for (int i = 0; i < 100; ++i) {
    try {
      write_file_atomically(target, std::to_string(i));
    } catch (const fs::filesystem_error&) {
      ++failures;
    }
  }
  saving = false;
  cleaner.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(test::read_bytes(target), "99");
}

}  // namespace
}  // namespace brilvane
