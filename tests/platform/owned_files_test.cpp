// What a run as root creates in a folder another user owns: that user's, given through the new
// file's or folder's own descriptor, and never anything that stood at the name before.
#include "platform/owned_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/temp_folder.h"
#include "support/unprivileged_run.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

struct Owner {
  uid_t uid;
  gid_t gid;
  bool operator==(const Owner&) const = default;
  friend void PrintTo(const Owner& owner, std::ostream* out) { *out << owner.uid << ':' << owner.gid; }
};

struct Entry {
  Owner owner;
  mode_t mode;
};

Entry entry_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? Entry{{info.st_uid, info.st_gid}, info.st_mode & 07777} : Entry{};
}

class OwnedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives files away";
    ASSERT_EQ(::chown(home_.path().c_str(), user_.uid, user_.gid), 0);
    test::write_bytes(secret_, "root's");
    ASSERT_EQ(::chmod(secret_.c_str(), 0600), 0);
  }

  const test::UnprivilegedUser user_ = test::unprivileged_user();
  const Owner users_{user_.uid, user_.gid};
  test::TempFolder home_;   // the user's
  test::TempFolder roots_;  // root's, outside the user's folder
  const fs::path secret_ = roots_ / "secret";
};

TEST_F(OwnedFilesTest, WhatRootCreatesInAUsersFolderIsThatUsers) {
  EXPECT_TRUE(create_owned_directories(home_ / "a" / "b" / "c" / ""));
  EXPECT_FALSE(create_owned_directories(home_ / "a" / "b" / "c"));  // there already
  for (const fs::path& folder : {home_ / "a", home_ / "a" / "b", home_ / "a" / "b" / "c"}) {
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_EQ(entry_of(folder).owner, users_) << folder;
  }
  const int fd = create_owned_file(home_ / "a" / "log", O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(entry_of(home_ / "a" / "log").owner, users_);
  EXPECT_EQ(entry_of(home_ / "a" / "log").mode, 0600u);

  // A folder of root's in the user's folder gives what is made in it to root.
  ASSERT_TRUE(fs::create_directory(home_ / "roots"));
  EXPECT_TRUE(create_owned_directories(home_ / "roots" / "x"));
  EXPECT_EQ(entry_of(home_ / "roots" / "x").owner, Owner({0, 0}));

  std::error_code error;
  EXPECT_FALSE(create_owned_directories(home_ / "a" / "log" / "x", error));
  EXPECT_EQ(error, std::errc::not_a_directory);
}

// A name the user took first, with a link to root's file or folder, is neither written through
// nor given away.
TEST_F(OwnedFilesTest, NothingThatStandsAtTheNameIsWrittenThroughOrGivenAway) {
  fs::create_symlink(secret_, home_ / "log");
  errno = 0;
  EXPECT_EQ(create_owned_file(home_ / "log", O_WRONLY | O_APPEND, 0600), -1);
  EXPECT_EQ(errno, EEXIST);
  test::write_bytes(home_ / "source", "the user's");
  EXPECT_THROW(copy_to_new_file(home_ / "source", home_ / "log", CopyOwner::folder), fs::filesystem_error);

  fs::create_symlink(roots_.path(), home_ / "logs");
  EXPECT_FALSE(create_owned_directories(home_ / "logs"));
  EXPECT_EQ(entry_of(roots_.path()).owner, Owner({0, 0}));
  EXPECT_EQ(entry_of(secret_).owner, Owner({0, 0}));
  EXPECT_EQ(entry_of(secret_).mode, 0600u);
  EXPECT_EQ(test::read_bytes(secret_), "root's");
}

// A copy keeps its source's bytes, modification time and permissions, and belongs to the source's
// owner (a copy of a file of root's is never the user's to read) or to its folder's.
TEST_F(OwnedFilesTest, ACopyBelongsToItsSourcesOwnerOrToItsFolders) {
  const fs::path source = home_ / "settings.json";
  test::write_bytes(source, "{\"language\": \"de-DE\"}");
  ASSERT_EQ(::chown(source.c_str(), 4321, 4321), 0);
  ASSERT_EQ(::chmod(source.c_str(), 04640), 0);
  const auto written = fs::last_write_time(source) - std::chrono::hours(30);
  fs::last_write_time(source, written);
  const struct {
    fs::path source;
    CopyOwner owner;
    Entry expected;
  } cases[] = {{source, CopyOwner::source, {{4321, 4321}, 0640}},
               {source, CopyOwner::folder, {users_, 0640}},
               {secret_, CopyOwner::source, {{0, 0}, 0600}}};
  int n = 0;
  for (const auto& c : cases) {
    const fs::path copy = home_ / ("copy" + std::to_string(++n));
    copy_to_new_file(c.source, copy, c.owner);
    EXPECT_EQ(test::read_bytes(copy), test::read_bytes(c.source)) << copy;
    EXPECT_EQ(entry_of(copy).owner, c.expected.owner) << copy;
    EXPECT_EQ(entry_of(copy).mode, c.expected.mode) << copy;
    EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(c.source)) << copy;
  }
  EXPECT_THROW(copy_to_new_file(home_ / "missing", home_ / "copy9", CopyOwner::source), fs::filesystem_error);
  EXPECT_FALSE(fs::exists(home_ / "copy9"));
}

}  // namespace
}  // namespace brilvane
