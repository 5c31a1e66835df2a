#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "support/temp_folder.h"
#include "support/unprivileged_run.h"
#include "support/users_links.h"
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

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A replaced file of the user's keeps its permissions but never lets group or others write; one
// of another user's, and a new file, get 0644 under the umask.
TEST(AtomicFile, AReplacedFileNeverGainsWriteAccessForOthers) {
  test::TempFolder folder;
  const fs::path target = folder / "doc.json";
  // Under a umask that leaves the group's write bit (as many desktops set it), a new file still
  // gets none.
  const mode_t umask_now = ::umask(002);
  write_file_atomically(target, "new");
  ::umask(umask_now);
  EXPECT_EQ(mode_of(target), 0644u) << "a new file";
  const struct {
    mode_t before, after;
  } cases[] = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {0664, 0644}, {0666, 0644}, {0602, 0600}, {0777, 0755}};
  for (const auto& c : cases) {
    ::chmod(target.c_str(), c.before);
    write_file_atomically(target, "again");
    EXPECT_EQ(mode_of(target), c.after) << std::oct << c.before;
  }
}

struct Owner {
  uid_t uid;
  gid_t gid;
  bool operator==(const Owner&) const = default;
  friend void PrintTo(const Owner& owner, std::ostream* out) { *out << owner.uid << ':' << owner.gid; }
};

Owner owner_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? Owner{info.st_uid, info.st_gid} : Owner{0, 0};
}

// A run as root (under sudo, say) replaces a user's file as that user's: owner and group stay, and
// the permissions never widen; a file the user cannot read any more is readable again.
TEST(AtomicFile, ARunAsRootKeepsTheOwnerAndNeverWidensTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  test::TempFolder folder;
  const fs::path target = folder / "doc.json";
  const struct {
    Owner owner;
    mode_t before, after;
  } cases[] = {{{4321, 4321}, 0600, 0600}, {{4321, 4321}, 0640, 0640}, {{4321, 4321}, 0666, 0644},
               {{4321, 4321}, 0000, 0600}, {{4321, 5555}, 0640, 0640}};
  for (const auto& c : cases) {
    test::write_bytes(target, "the user's");
    ASSERT_EQ(::chown(target.c_str(), c.owner.uid, c.owner.gid), 0);
    ::chmod(target.c_str(), c.before);
    write_file_atomically(target, "written as root");
    EXPECT_EQ(test::read_bytes(target), "written as root");
    EXPECT_EQ(owner_of(target), c.owner) << std::oct << c.before;
    EXPECT_EQ(mode_of(target), c.after) << std::oct << c.before;
  }
}

// A run as root on a folder another user owns: a new file is that user's, and the user's renaming
// of the folder itself for a link to a folder of root's, while the file is being written, changes
// nothing of root's: the file lands in the folder it was begun in.
TEST(AtomicFile, ARunAsRootWritesInTheFolderItBeganInWhateverIsSwappedIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives files away";
  const test::UnprivilegedUser user = test::unprivileged_user();
  test::TempFolder home;
  test::TempFolder roots;
  test::write_bytes(roots / "doc.json", "root's");
  ASSERT_EQ(::chown(home.path().c_str(), user.uid, user.gid), 0);
  const fs::path folder = home / "config";
  ASSERT_TRUE(fs::create_directory(folder));
  ASSERT_EQ(::chown(folder.c_str(), user.uid, user.gid), 0);

  write_file_atomically(folder / "new.json", "new");
  EXPECT_EQ(owner_of(folder / "new.json"), Owner({user.uid, user.gid}));

  test::write_bytes(folder / "doc.json", "the user's");
  ASSERT_EQ(::chown((folder / "doc.json").c_str(), user.uid, user.gid), 0);
  StagedFile staged(folder / "doc.json");
  fs::rename(folder, home / "moved");
  fs::create_symlink(roots.path(), folder);
  staged.write("written as root");
  staged.commit();
  EXPECT_EQ(test::read_bytes(roots / "doc.json"), "root's");
  EXPECT_EQ(owner_of(roots / "doc.json"), Owner({0, 0}));
  EXPECT_EQ(test::read_bytes(home / "moved" / "doc.json"), "written as root");
  EXPECT_EQ(owner_of(home / "moved" / "doc.json"), Owner({user.uid, user.gid}));
}

// A writer that may not keep the owner (the user replacing a file that a run as root left in the
// user's folder) makes the file its own, with no permission the old one did not give, and none
// for a group it cannot keep.
TEST(AtomicFile, AFileTheWriterCannotKeepTheOwnerOfGainsNothing) {
  test::TempFolder folder;
  const test::UnprivilegedUser user = test::unprivileged_user();
  ASSERT_EQ(::chown(folder.path().c_str(), user.uid, user.gid), 0);
  const fs::path target = folder / "doc.json";
  const bool as_root = ::geteuid() == 0;
  const struct {
    const char* name;
    bool needs_root;
    Owner owner;
    mode_t before, after;
  } cases[] = {{"the user's own, unreadable", false, {user.uid, user.gid}, 0000, 0600},
               {"root's, private", true, {0, 0}, 0600, 0600},
               {"root's, for its group", true, {0, 4321}, 0640, 0600},
               {"root's, for everyone", true, {0, 4321}, 0644, 0604}};
  for (const auto& c : cases) {
    if (c.needs_root && !as_root) continue;
    test::write_bytes(target, "left before");
    ASSERT_EQ(::chown(target.c_str(), c.owner.uid, c.owner.gid), 0) << c.name;
    ::chmod(target.c_str(), c.before);
    const auto told = test::run_unprivileged([&] {
      write_file_atomically(target, "the user's now");
      return std::string("written");
    });
    ASSERT_TRUE(told) << c.name;
    EXPECT_EQ(*told, "written") << c.name;
    EXPECT_EQ(owner_of(target), Owner({user.uid, user.gid})) << c.name;
    EXPECT_EQ(mode_of(target), c.after) << c.name << ": " << std::oct << c.before;
  }
}

// A linked file (dotfiles kept elsewhere) is written through, through a chain of links, relative
// or not; the links stay and the file keeps its mode. A link to nothing yet creates the file there.
TEST(AtomicFile, ALinkIsWrittenThroughAndStays) {
  test::TempFolder folder;
  const fs::path real = folder / "dotfiles" / "doc.json";
  test::write_bytes(real, "old");
  ::chmod(real.c_str(), 0600);
  fs::create_directories(folder / "config");
  fs::create_symlink("../dotfiles/doc.json", folder / "config" / "middle.json");
  fs::create_symlink(folder / "config" / "middle.json", folder / "config" / "doc.json");
  write_file_atomically(folder / "config" / "doc.json", "new");
  EXPECT_EQ(test::read_bytes(real), "new");
  EXPECT_EQ(mode_of(real), 0600u);
  EXPECT_TRUE(fs::is_symlink(folder / "config" / "doc.json") && fs::is_symlink(folder / "config" / "middle.json"));
  EXPECT_EQ(entry_count(folder / "config"), 2u);
  EXPECT_EQ(entry_count(folder / "dotfiles"), 1u) << "no temporary file left";

  fs::remove(real);
  write_file_atomically(folder / "config" / "doc.json", "created");
  EXPECT_EQ(test::read_bytes(real), "created");
  EXPECT_TRUE(fs::is_symlink(folder / "config" / "doc.json"));
}

// What is no regular file is never written into nor replaced: a device or a pipe at the end of a
// link, a folder, a loop of links. The link stays as it was and no temporary file is left.
TEST(AtomicFile, WhatIsNoRegularFileIsLeftAlone) {
  test::TempFolder folder;
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  fs::create_directories(folder / "a folder");
  // A device of the test's own (the null device's numbers), never one of the system's: a write that
  // went through would replace only this one. Making it needs root; without, the pipe stands in.
  const bool device_made = ::mknod((folder / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  const struct {
    const char* name;
    fs::path points_to;
  } cases[] = {{"device", folder / "device"}, {"pipe", folder / "pipe"}, {"folder", folder / "a folder"},
               {"loop", folder / "doc.json"}};
  for (const auto& c : cases) {
    if (c.points_to == folder / "device" && !device_made) continue;
    fs::remove(folder / "doc.json");
    fs::create_symlink(c.points_to, folder / "doc.json");
    EXPECT_THROW(write_file_atomically(folder / "doc.json", "x"), fs::filesystem_error) << c.name;
    EXPECT_TRUE(fs::is_symlink(folder / "doc.json")) << c.name;
    EXPECT_EQ(fs::read_symlink(folder / "doc.json"), c.points_to) << c.name;
    EXPECT_EQ(entry_count(folder.path()), device_made ? 4u : 3u) << c.name;
  }
  EXPECT_THROW(write_file_atomically(folder / "a folder", "x"), fs::filesystem_error);
  EXPECT_TRUE(fs::is_empty(folder / "a folder"));
}

// Under root a replacement follows the user's links only to what the user owns: through a link to
// root's file, to a missing name in root's folder, or through the user's link to root's folder,
// nothing of root's changes (not even a stale temporary file of root's is cleaned up there), the
// link stays, and the refusal is told. The user's link to the user's own file is written through.
TEST(AtomicFile, ARunAsRootReplacesThroughAUsersLinkOnlyWhatTheUserOwns) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  test::UsersLinks links;
  const fs::path config = links.home() / "config";
  links.users_file(links.home() / "dotfiles" / "doc.json", "the user's");
  links.user_link(links.roots(), config / "roots-link");
  test::write_bytes(links.roots() / ".secret.tmp-0123456789abcdef", "root's, stale");
  const std::string roots_before = links.roots_state();
  const struct {
    const char* name;
    fs::path target;  // of the user's link "doc.json"; none: the file's folder is the link to root's
    bool written;
  } cases[] = {{"a link to root's file", links.secret, false},
               {"a link to a missing name in root's folder", links.roots() / "new.json", false},
               {"a folder link to root's folder", {}, false},
               {"a link to the user's file", links.home() / "dotfiles" / "doc.json", true}};
  for (const auto& c : cases) {
    fs::remove(config / "doc.json");
    if (!c.target.empty()) links.user_link(c.target, config / "doc.json");
    const fs::path written = c.target.empty() ? config / "roots-link" / "secret" : config / "doc.json";
    try {
      write_file_atomically(written, "written as root");
      EXPECT_TRUE(c.written) << c.name;
    } catch (const fs::filesystem_error& error) {
      EXPECT_FALSE(c.written) << c.name;
      EXPECT_EQ(error.code().value(), LINK_REFUSED) << c.name << ": " << error.what();
      EXPECT_NE(std::string(error.what()).find("the file stays as it was"), std::string::npos) << error.what();
    }
    EXPECT_EQ(remove_stale_staged_files(written), 0) << c.name;
    EXPECT_EQ(links.roots_state(), roots_before) << c.name;
    if (!c.target.empty()) {
      EXPECT_EQ(fs::read_symlink(config / "doc.json"), c.target) << c.name;
    }
  }
  EXPECT_EQ(test::read_bytes(links.home() / "dotfiles" / "doc.json"), "written as root");
  EXPECT_EQ(owner_of(links.home() / "dotfiles" / "doc.json"), Owner({links.user.uid, links.user.gid}));
  EXPECT_EQ(links.heard().size(), 3u);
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

// A killed save through a link leaves its temporary file beside the linked file: the clean-up
// looks there.
TEST(AtomicFile, TheCleanUpFindsWhatAKilledSaveLeftBesideALinkedFile) {
  test::TempFolder folder;
  const fs::path real = folder / "dotfiles" / "doc.json";
  test::write_bytes(real, "old");
  fs::create_directories(folder / "config");
  fs::create_symlink(real, folder / "config" / "doc.json");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    StagedFile staged(folder / "config" / "doc.json");
    staged.write("half");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(entry_count(folder / "dotfiles"), 2u);
  EXPECT_EQ(remove_stale_staged_files(folder / "config" / "doc.json"), 1);
  EXPECT_EQ(entry_count(folder / "dotfiles"), 1u);
  EXPECT_EQ(test::read_bytes(real), "old");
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
