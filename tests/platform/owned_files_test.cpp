// What a run as root creates in a folder another user owns: that user's, given through the new
// file's or folder's own descriptor, and never anything that stood at the name before; and the
// links it follows there, only to what their owners own.
#include "platform/owned_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "support/temp_folder.h"
#include "support/unprivileged_run.h"
#include "support/users_links.h"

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

// The rule for links under root, met where a file's name is reached: a link is followed to what
// its owner owns, as it stands where only root may have made it, and refused (told once) otherwise.
TEST(LinksUnderRoot, AFileLinkIsFollowedOnlyToWhatItsOwnerOwns) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  test::UsersLinks links;
  const fs::path home = links.home();
  const fs::path roots = links.roots();
  links.users_file(home / "dotfiles" / "doc.json", "the user's");
  links.user_link("dotfiles", home / "dotfiles-link");
  links.user_link(roots, home / "roots-link");
  // A folder of root's alone, and a shared one (root's, anyone may write in it, as /tmp).
  const fs::path roots_alone = roots / "alone";
  const fs::path shared = roots / "shared";
  ASSERT_TRUE(fs::create_directory(roots_alone) && fs::create_directory(shared));
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  fs::create_symlink(links.secret, roots / "alias");  // root's own link

  const struct {
    const char* name;
    fs::path at;
    fs::path target;
    bool users = true;  // the link is the user's, else root's
    bool followed = false;
    fs::path end{};
  } cases[] = {
      {"the user's link to the user's file", home / "a", home / "dotfiles" / "doc.json", true, true,
       home / "dotfiles" / "doc.json"},
      {"relative, through the user's folder link", home / "b", "dotfiles-link/doc.json", true, true,
       home / "dotfiles" / "doc.json"},
      {"the user's link to a missing name in the user's folder", home / "c", home / "dotfiles" / "new.json", true,
       true, home / "dotfiles" / "new.json"},
      {"root's link in the user's folder", home / "d", links.secret, false, true, links.secret},
      {"the user's link in a folder of root's alone", roots_alone / "e", links.secret, true, true, links.secret},
      {"the user's link to root's file", home / "f", links.secret},
      {"the user's link to a missing name in root's folder", home / "g", roots / "missing"},
      {"the user's link to root's link to root's file", home / "h", roots / "alias"},
      {"the user's link in a shared folder", shared / "i", links.secret},
      {"the user's folder link to root's folder on the way", home / "roots-link" / "secret", {}},
  };
  for (const auto& c : cases) {
    if (!c.target.empty()) {
      fs::create_symlink(c.target, c.at);
      if (c.users) links.give_to_user(c.at);
    }
    const fs::path refused_link = c.target.empty() ? home / "roots-link" : c.at;
    const ReachedName reached(c.at);
    if (c.followed) {
      ASSERT_TRUE(reached.folder.is_open()) << c.name << ": " << std::strerror(reached.folder.error());
      EXPECT_EQ(reached.path.lexically_normal(), c.end) << c.name;
      EXPECT_EQ(links.heard_about(c.at), 0u) << c.name;
    } else {
      EXPECT_FALSE(reached.folder.is_open()) << c.name;
      EXPECT_EQ(reached.folder.error(), LINK_REFUSED) << c.name;
      EXPECT_EQ(links.heard_about(refused_link), 1u) << c.name;
      // Met again, it is not told again.
      EXPECT_FALSE(ReachedName(c.at).folder.is_open()) << c.name;
      EXPECT_EQ(links.heard_about(refused_link), 1u) << c.name;
    }
  }
  EXPECT_EQ(links.heard().size(), 5u);
}

// The same rule where a folder is opened or made: through the user's link to the user's folder,
// and never into root's.
TEST(LinksUnderRoot, AFolderLinkIsFollowedOnlyToAFolderOfItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  test::UsersLinks links;
  const fs::path home = links.home();
  links.make_users_folder(home / "elsewhere" / "logs");
  links.user_link(home / "elsewhere" / "logs", home / "logs");
  links.user_link(links.roots(), home / "root-logs");
  const std::string roots_before = links.roots_state();

  EXPECT_TRUE(OpenFolder(home / "logs").is_open());
  EXPECT_TRUE(create_owned_directories(home / "logs" / "new"));
  EXPECT_EQ(entry_of(home / "elsewhere" / "logs" / "new").owner, Owner({links.user.uid, links.user.gid}));

  const OpenFolder refused(home / "root-logs");
  EXPECT_FALSE(refused.is_open());
  EXPECT_EQ(refused.error(), LINK_REFUSED);
  std::error_code error;
  EXPECT_FALSE(create_owned_directories(home / "root-logs" / "new", error));
  EXPECT_EQ(error.value(), LINK_REFUSED);
  EXPECT_EQ(create_owned_file(home / "root-logs" / "log", O_WRONLY, 0600), -1);
  EXPECT_THROW(copy_to_new_file(home / "elsewhere" / "logs" / "new", home / "root-logs" / "copy", CopyOwner::folder),
               fs::filesystem_error);
  EXPECT_EQ(links.roots_state(), roots_before);
  EXPECT_EQ(links.heard_about(home / "root-logs"), 1u);
  EXPECT_TRUE(fs::is_symlink(home / "root-logs"));

  // A process that is not root follows every link: the kernel's permissions bind it already.
  ASSERT_EQ(::chmod(links.roots().c_str(), 0755), 0);
  const auto told = test::run_unprivileged([&] { return std::to_string(OpenFolder(home / "root-logs").is_open()); });
  EXPECT_EQ(told, "1");
}

// The same rule where a file is read for its bytes to go somewhere (a copy, a backup, a report):
// through the user's link to the user's own file, or a link only root may have made, the file is
// read and copied; through the user's link to what the user does not own it is refused, told once,
// and no copy is made, not even one given to root.
TEST(LinksUnderRoot, AFileIsReadAndCopiedThroughALinkOnlyWhereItsOwnerOwnsTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  test::UsersLinks links;
  const fs::path home = links.home();
  const fs::path roots = links.roots();
  links.users_file(home / "dotfiles" / "doc.json", "the user's");
  // Root's file that anyone may read, in root's folder that nobody else may enter.
  test::write_bytes(roots / "open", "root's open file");
  ASSERT_EQ(::chmod((roots / "open").c_str(), 0644), 0);
  const fs::path roots_alone = roots / "alone";
  ASSERT_TRUE(fs::create_directory(roots_alone));
  links.user_link(roots, home / "roots-link");
  fs::create_symlink(links.secret, home / "roots-own-link");  // root's own link

  const struct {
    const char* name;
    fs::path at;
    fs::path target;
    std::string bytes{};  // what is read; none when refused
  } cases[] = {
      {"the user's link to the user's file", home / "a", home / "dotfiles" / "doc.json", "the user's"},
      {"root's link in the user's folder", home / "roots-own-link", {}, "root's"},
      {"the user's link in a folder of root's alone", roots_alone / "b", links.secret, "root's"},
      {"the user's link to root's file", home / "c", links.secret},
      {"the user's link to root's open file in root's closed folder", home / "d", roots / "open"},
      {"the user's link to the system's password hashes", home / "e", "/etc/shadow"},
      {"the user's folder link to root's folder on the way", home / "roots-link" / "secret", {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    if (!c.target.empty()) {
      fs::create_symlink(c.target, c.at);
      links.give_to_user(c.at);
    }
    const fs::path refused_link = c.at.parent_path() == home / "roots-link" ? home / "roots-link" : c.at;
    const int fd = open_to_read(c.at);
    if (fd >= 0) ::close(fd);
    const fs::path copy = home / ("copy" + std::to_string(++n));
    if (!c.bytes.empty()) {
      EXPECT_GE(fd, 0) << c.name << ": " << std::strerror(errno);
      copy_to_new_file(c.at, copy, CopyOwner::source);
      EXPECT_EQ(test::read_bytes(copy), c.bytes) << c.name;
      EXPECT_EQ(links.heard_about(c.at), 0u) << c.name;
      continue;
    }
    EXPECT_EQ(fd, -1) << c.name;
    EXPECT_EQ(errno, LINK_REFUSED) << c.name;
    for (CopyOwner owner : {CopyOwner::folder, CopyOwner::source}) {
      try {
        copy_to_new_file(c.at, copy, owner);
        ADD_FAILURE() << c.name << ": copied";
      } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code().value(), LINK_REFUSED) << c.name << ": " << error.what();
      }
      EXPECT_FALSE(fs::exists(fs::symlink_status(copy))) << c.name << ": a copy was made";
    }
    EXPECT_EQ(links.heard_about(refused_link), 1u) << c.name << ": told once";
  }

  // A process that is not root follows every link: the kernel's permissions bind it already.
  ASSERT_EQ(::chmod(roots.c_str(), 0755), 0);
  const auto told = test::run_unprivileged([&] {
    const int fd = open_to_read(home / "d");
    if (fd >= 0) ::close(fd);
    return std::to_string(fd >= 0);
  });
  EXPECT_EQ(told, "1");
}

// What the user's link led to when it was judged may be swapped for root's before it is opened
// (the user may rename in their own folder at any moment): the file or folder opened must still be
// the link owner's, or nothing is read.
TEST(LinksUnderRoot, WhatALinkLedToIsTheLinkOwnersStillWhenOpened) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  test::UsersLinks links;
  const fs::path home = links.home();
  links.users_file(home / "dotfiles" / "doc.json", "the user's");
  links.make_users_folder(home / "dotfiles" / "presets");
  links.user_link(home / "dotfiles" / "doc.json", home / "doc-link");
  links.user_link(home / "dotfiles" / "presets", home / "presets-link");
  const ReachedName file(home / "doc-link");
  const ReachedName folder(home / "presets-link");
  ASSERT_TRUE(file.folder.is_open() && folder.folder.is_open());
  // Root's own file and folder, moved in under the names judged.
  test::write_bytes(home / "roots-file", "root's");
  ASSERT_TRUE(fs::create_directory(home / "roots-folder"));
  fs::rename(home / "roots-file", home / "dotfiles" / "doc.json");
  fs::remove(home / "dotfiles" / "presets");
  fs::rename(home / "roots-folder", home / "dotfiles" / "presets");

  errno = 0;
  EXPECT_EQ(file.open_to_read(), -1);
  EXPECT_EQ(errno, LINK_REFUSED);
  const OpenFolder opened = folder.open_folder();
  EXPECT_FALSE(opened.is_open());
  EXPECT_EQ(opened.error(), LINK_REFUSED);
  EXPECT_EQ(links.heard_about(home / "dotfiles" / "doc.json"), 1u);
  EXPECT_EQ(links.heard_about(home / "dotfiles" / "presets"), 1u);
}

// A second name of a file in the user's folder says nothing of whose the file is: where the
// kernel's protected_hardlinks is off, the user may give any file one. Under root such a file is read
// and copied only where it is its folder owner's (that owner not root); any other is refused, told
// once, and nothing of it is copied. (The second names are made by root here, as a user may make
// them where protected_hardlinks is off.)
TEST(SecondNamesUnderRoot, AFileWithASecondNameIsReadOnlyWhereItIsItsFolderOwnersOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges second names";
  test::UsersLinks links;
  const fs::path home = links.home();
  const fs::path roots = links.roots();
  test::write_bytes(roots / "open", "root's open file");
  ASSERT_EQ(::chmod((roots / "open").c_str(), 0644), 0);
  links.users_file(home / "dotfiles" / "doc.json", "the user's");
  const fs::path roots_alone = roots / "alone";
  ASSERT_TRUE(fs::create_directory(roots_alone));
  test::TempFolder shared;  // a folder anyone may write in, as /tmp
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  test::write_bytes(roots / "others", "another user's");
  ASSERT_EQ(::chown((roots / "others").c_str(), links.user.uid + 1, links.user.gid), 0);
  test::write_bytes(home / "left-by-root", "root's, one name");  // as an older run as root left it

  const struct {
    const char* name;
    fs::path file;    // the first name
    fs::path second;  // the second name, read; none: `file` is read as it stands
    std::string bytes{};  // what is read; none when refused
  } cases[] = {
      {"root's closed file, a second name in the user's folder", links.secret, home / "a"},
      {"root's open file in root's closed folder, a second name there", roots / "open", home / "b"},
      {"another user's file, a second name in the user's folder", roots / "others", home / "c"},
      {"root's file, a second name in a folder anyone may write in", links.secret, shared / "d"},
      {"the user's own file, a second name in the user's folder", home / "dotfiles" / "doc.json", home / "e",
       "the user's"},
      {"root's file, a second name in a folder of root's alone", links.secret, roots_alone / "f", "root's"},
      {"root's file with one name in the user's folder", home / "left-by-root", {}, "root's, one name"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.second.empty()) fs::create_hard_link(c.file, c.second);
    const fs::path read = c.second.empty() ? c.file : c.second;
    const fs::path copy = home / ("copy" + std::to_string(++n));
    const int by_path = open_to_read(read);
    const int in_folder = OpenFolder(read.parent_path()).open_to_read(read.filename().string());
    const int errno_in_folder = errno;
    for (const int fd : {by_path, in_folder})
      if (fd >= 0) ::close(fd);
    if (!c.bytes.empty()) {
      EXPECT_GE(by_path, 0);
      EXPECT_GE(in_folder, 0);
      copy_to_new_file(read, copy, CopyOwner::folder);
      EXPECT_EQ(test::read_bytes(copy), c.bytes);
      EXPECT_EQ(links.heard_about(read), 0u);
      continue;
    }
    EXPECT_EQ(by_path, -1);
    EXPECT_EQ(in_folder, -1);
    EXPECT_EQ(errno_in_folder, LINK_REFUSED);
    for (CopyOwner owner : {CopyOwner::folder, CopyOwner::source}) {
      try {
        copy_to_new_file(read, copy, owner);
        ADD_FAILURE() << "copied";
      } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code().value(), LINK_REFUSED) << error.what();
      }
      EXPECT_FALSE(fs::exists(fs::symlink_status(copy))) << "a copy was made";
    }
    EXPECT_EQ(links.heard_about(read), 1u) << "told once";
  }
}

// A user run reads a file in a folder it may pass through but not list (mode 0711), as a plain
// open does: each folder on the way needs only search permission.
TEST(FoldersOnTheWay, AUserRunReadsThroughAFolderItMayOnlyPassThrough) {
  test::TempFolder top;
  const fs::path passage = top / "passage";
  test::write_bytes(passage / "inner" / "file.txt", "readable");
  ASSERT_EQ(::chmod((passage / "inner" / "file.txt").c_str(), 0644), 0);
  for (const fs::path& folder : {top.path(), passage, passage / "inner"}) ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
  test::TempFolder own;  // the user's, for the copy
  const test::UnprivilegedUser user = test::unprivileged_user();
  ASSERT_EQ(::chown(own.path().c_str(), user.uid, user.gid), 0);

  const std::optional<std::string> told = test::run_unprivileged([&] {
    const auto read_whole = [](int fd) {
      if (fd < 0) return std::string("not opened: ") + std::strerror(errno);
      char bytes[64] = {};
      const ssize_t n = ::read(fd, bytes, sizeof bytes - 1);
      ::close(fd);
      return std::string(bytes, static_cast<size_t>(n > 0 ? n : 0));
    };
    std::string said = read_whole(open_to_read(passage / "inner" / "file.txt"));
    const ReachedName reached(passage / "inner" / "file.txt");
    said += " " + read_whole(reached.open_to_read());
    copy_to_new_file(passage / "inner" / "file.txt", own / "copy.txt", CopyOwner::folder);
    said += " " + test::read_bytes(own / "copy.txt");
    // Passing through is not listing.
    said += reached.folder.entries().empty() ? " unlisted" : " listed";
    return said;
  });
  ASSERT_TRUE(told);
  EXPECT_EQ(*told, "readable readable readable unlisted");
}

}  // namespace
}  // namespace brilvane
