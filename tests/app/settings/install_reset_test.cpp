/*
 * Exercises the reset that replaces a user's config folder with the bundled one when the bundled
 * folder carries an install token the user's folder has not recorded yet. Both folders are laid
 * out under one temporary root; a test writes a token, runs the reset directly or through the
 * SettingsManager constructor, then compares the outcome, the marker and the files left. A marker
 * equal to the token ends the cycle, while a failed run leaves none and so is repeated. The last
 * two tests need root, since they set files of two owners against each other.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "app/settings/install_reset.h"
#include "app/settings/settings_manager.h"
#include "support/temp_folder.h"
#include "support/users_links.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

class InstallResetTest : public ::testing::Test {
 protected:
  // The two folders differ on purpose: logs and presets/mine.json exist only on the user's side,
  // build_variant.json and presets/a.json only on the bundled side, so a replaced folder can be
  // told from a merged or untouched one. No token is written here; without one a reset does
  // nothing, so each test supplies its own.
  void SetUp() override {
    test::write_bytes(bundled() / SETTINGS_FILE_NAME, R"({"language": "system"})");
    test::write_bytes(bundled() / "build_variant.json", R"({"variant": "full"})");
    test::write_bytes(bundled() / "presets" / "a.json", "{}");
    test::write_bytes(user() / SETTINGS_FILE_NAME, R"({"language": "de-DE"})");
    test::write_bytes(user() / "logs" / "runtime.log", "old log");
    test::write_bytes(user() / "presets" / "mine.json", "mine");
  }
  fs::path bundled() const { return root_ / "app" / "config"; }
  fs::path user() const { return root_ / "Brilvane" / "config"; }
  // Keeps only the outcome; tests that also check the error text call the function directly.
  InstallResetOutcome reset(const fs::path& target, const std::vector<fs::path>& in_use = {}) {
    return reset_user_config_for_new_install(bundled(), target, in_use).outcome;
  }
  InstallResetOutcome reset() { return reset(user()); }

  // Lists folders as well as files, relative to the given folder, so an expected set must name
  // "presets" beside "presets/a.json".
  std::set<std::string> tree(const fs::path& folder) const {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) out.insert(fs::relative(e.path(), folder).string());
    return out;
  }

  test::TempFolder root_;
};

TEST_F(InstallResetTest, NoTokenNoReset) {
  // An empty token and one made only of blanks count as no token, the same as the missing file
  // tested after the loop.
  for (const char* token : {"", " \r\n"}) {
    test::write_bytes(bundled() / INSTALL_RESET_TOKEN_FILE, token);
    EXPECT_EQ(reset(), InstallResetOutcome::no_token);
  }
  fs::remove(bundled() / INSTALL_RESET_TOKEN_FILE);
  EXPECT_EQ(reset(), InstallResetOutcome::no_token);
  EXPECT_EQ(test::read_bytes(user() / SETTINGS_FILE_NAME), R"({"language": "de-DE"})");
}

TEST_F(InstallResetTest, NewTokenReplacesFolderOnce) {
  // The literal is split because a hex escape takes in all hex digits that follow, and the "b" of
  // "build" is one. The byte order mark and the line break are not part of the token: the marker
  // below holds just "build-42".
  test::write_bytes(bundled() / INSTALL_RESET_TOKEN_FILE, "\xEF\xBB\xBF" "build-42\r\n");
  // Five hours back, so a copy stamped with the time of copying could not pass for one that keeps
  // the shipped file's time.
  const auto shipped_time = fs::last_write_time(bundled() / "build_variant.json") - std::chrono::hours(5);
  fs::last_write_time(bundled() / "build_variant.json", shipped_time);

  EXPECT_EQ(reset(), InstallResetOutcome::completed);
  EXPECT_EQ(tree(user()), (std::set<std::string>{SETTINGS_FILE_NAME, "build_variant.json", "presets", "presets/a.json",
                                                  INSTALL_RESET_TOKEN_FILE, INSTALL_RESET_MARKER_FILE}));
  EXPECT_EQ(test::read_bytes(user() / INSTALL_RESET_MARKER_FILE), "build-42");
  EXPECT_EQ(fs::last_write_time(user() / "build_variant.json"), shipped_time);

  // The store then reads the shipped document from the user's folder.
  SettingsManager store({user(), bundled()}, [](const std::string&) {});
  EXPECT_EQ(store.load(), Json({{"language", "system"}}));

  // Same token (blanks around it do not count): nothing more happens.
  test::write_bytes(user() / "after.txt", "kept");
  test::write_bytes(bundled() / INSTALL_RESET_TOKEN_FILE, "  build-42 ");
  EXPECT_EQ(reset(), InstallResetOutcome::already_done);
  // A second reset would have removed after.txt, which the bundled folder does not hold.
  EXPECT_TRUE(fs::exists(user() / "after.txt"));
}

// Nothing here calls the reset itself. Had the constructor skipped it, load() would have returned
// the user's old "de-DE" document instead of the shipped "system" one.
TEST_F(InstallResetTest, ConstructorRunsResetBeforeLoad) {
  test::write_bytes(bundled() / INSTALL_RESET_TOKEN_FILE, "v2");
  SettingsManager store({user(), bundled()}, [](const std::string&) {});
  EXPECT_EQ(store.load(), Json({{"language", "system"}}));
  EXPECT_EQ(test::read_bytes(user() / INSTALL_RESET_MARKER_FILE), "v2");
}

TEST_F(InstallResetTest, TouchesOnlyBrilvaneConfigFolder) {
  test::write_bytes(bundled() / INSTALL_RESET_TOKEN_FILE, "v2");
  const struct { const char* path; InstallResetOutcome outcome; } cases[] = {
      {"Other/config", InstallResetOutcome::foreign_folder},
      {"brilvane/config", InstallResetOutcome::foreign_folder},  // the parent's name is matched exactly
      {"Brilvane/settings", InstallResetOutcome::foreign_folder},
      {"Brilvane/Config", InstallResetOutcome::completed},       // the folder's own name in any case
  };
  for (const auto& c : cases) {
    // Each case gets its own target folder, so no marker from an earlier case can turn the result
    // into already_done.
    const fs::path target = root_ / "guard" / c.path;
    test::write_bytes(target / "precious.txt", "x");
    EXPECT_EQ(reset(target), c.outcome) << c.path;
    // The file must be gone exactly when the reset completed; a refused folder keeps its contents.
    EXPECT_EQ(fs::exists(target / "precious.txt"), c.outcome != InstallResetOutcome::completed) << c.path;
  }
}

// The copy fails only after the old content was cleared, so the user's folder is left incomplete.
// The missing marker is what makes the second call, with the same token, run the whole reset
// again.
TEST_F(InstallResetTest, FailureWritesNoMarkerAndIsRetried) {
  test::write_bytes(bundled() / INSTALL_RESET_TOKEN_FILE, "v3");
  fs::create_symlink(root_ / "nowhere", bundled() / "zz-dangling");  // cannot be copied

  const InstallResetResult failed = reset_user_config_for_new_install(bundled(), user(), {});
  EXPECT_EQ(failed.outcome, InstallResetOutcome::failed);
  EXPECT_FALSE(failed.error.empty());
  EXPECT_FALSE(fs::exists(user() / INSTALL_RESET_MARKER_FILE));
  EXPECT_FALSE(fs::exists(user() / "logs"));  // what was removed stays removed

  fs::remove(bundled() / "zz-dangling");
  EXPECT_EQ(reset(), InstallResetOutcome::completed);
  EXPECT_EQ(test::read_bytes(user() / INSTALL_RESET_MARKER_FILE), "v3");
}

TEST_F(InstallResetTest, FilesInUseStayInPlace) {
  test::write_bytes(bundled() / INSTALL_RESET_TOKEN_FILE, "v4");
  // canonical() throws for a path that does not exist, so it relies on SetUp having created the
  // user's folder.
  const fs::path crash_log = fs::canonical(user()) / "logs" / "runtime.log";
  // Append mode leaves the old log bytes alone. Holding the file open would not protect it, as
  // POSIX lets an open file be unlinked; the in-use list passed to the reset does.
  std::ofstream still_writing(crash_log, std::ios::app);

  EXPECT_EQ(reset(user(), {crash_log}), InstallResetOutcome::completed);
  EXPECT_TRUE(fs::exists(crash_log));
  EXPECT_FALSE(fs::exists(user() / "presets" / "mine.json"));
  EXPECT_TRUE(fs::exists(user() / "presets" / "a.json"));
  // A file left in place does not count as a failure: the marker is written, so the next start
  // will not try again.
  EXPECT_EQ(test::read_bytes(user() / INSTALL_RESET_MARKER_FILE), "v4");
}

// A run as root resetting the user's folder for a new installation: the user's link in the config
// folder's place, to a folder of root's, stops the reset (retried at the next start) and nothing
// of root's is removed; a link inside the folder is removed itself, never followed.
TEST_F(InstallResetTest, ARunAsRootClearsNothingThroughTheUsersLinks) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  test::write_bytes(bundled() / INSTALL_RESET_TOKEN_FILE, "v5");
  test::UsersLinks links;
  test::write_bytes(links.roots() / "presets" / "root.json", "root's");
  const std::string roots_before = links.roots_state();
  const fs::path config = links.home() / "Brilvane" / "config";
  links.user_link(links.roots(), config);
  const InstallResetResult refused = reset_user_config_for_new_install(bundled(), config, {});
  EXPECT_EQ(refused.outcome, InstallResetOutcome::failed);
  EXPECT_NE(refused.error.find("Operation not permitted"), std::string::npos) << refused.error;
  EXPECT_EQ(links.roots_state(), roots_before);

  // Removes the link itself, not the folder it leads to. The refused run recorded no marker, so
  // the same token still triggers a reset once a real folder stands here.
  fs::remove(config);
  links.users_file(config / "mine.json", "mine");
  links.user_link(links.roots() / "presets", config / "presets");
  EXPECT_EQ(reset(config), InstallResetOutcome::completed);
  EXPECT_EQ(links.roots_state(), roots_before);
  EXPECT_FALSE(fs::exists(config / "mine.json"));
  EXPECT_FALSE(fs::is_symlink(config / "presets"));
  EXPECT_TRUE(fs::exists(config / "presets" / "a.json"));
}

// A user who builds as themselves and runs under sudo owns the install folder and its links: a run
// as root copies from it what the user's links lead to only where the user owns that, so the
// user's config folder never receives root's bytes (their copies would be the user's). Each refused
// link is told once; the user's links to the user's own files and folders are copied.
TEST_F(InstallResetTest, ARunAsRootCopiesFromTheUsersInstallFolderOnlyWhatTheUsersLinksMayHandOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  test::UsersLinks links;
  const fs::path home = links.home();
  const fs::path shipped = home / "build" / "config";
  links.users_file(shipped / INSTALL_RESET_TOKEN_FILE, "build 9");
  links.users_file(shipped / SETTINGS_FILE_NAME, R"({"language": "system"})");
  links.users_file(home / "dotfiles" / "mine.json", "the user's file");
  links.users_file(home / "dotfiles" / "presets" / "warm.json", "the user's preset");
  test::write_bytes(links.roots() / "presets" / "root.json", "root's preset");
  const std::string roots_before = links.roots_state();
  const struct {
    const char* name;
    fs::path target;
    fs::path at;  // in the install folder
    bool copied;
  } cases[] = {
      {"the user's link to the user's file", home / "dotfiles" / "mine.json", "mine.json", true},
      {"the user's link to the user's folder", home / "dotfiles" / "presets", "presets", true},
      {"the user's link to root's private file", links.secret, "leak.txt", false},
      {"the user's link to root's folder", links.roots() / "presets", "leakdir", false},
      {"the user's link to the system's password hashes", "/etc/shadow", "shadow", false},
      {"the user's link to root's file, one folder down", links.secret, "more/leak.txt", false},
  };
  // The links go into the install folder, the source of the copy, not into the config folder being
  // reset.
  for (const auto& c : cases) links.user_link(c.target, shipped / c.at);
  const fs::path config = home / "Brilvane" / "config";
  links.make_users_folder(config);

  const InstallResetResult result = reset_user_config_for_new_install(shipped, config, {});
  // A refused link is skipped and the reset still completes, unlike the dangling link in
  // FailureWritesNoMarkerAndIsRetried, which makes it fail.
  EXPECT_EQ(result.outcome, InstallResetOutcome::completed) << result.error;
  for (const auto& c : cases) {
    // symlink_status looks at the entry itself, so a refused link recreated as a link would be
    // noticed even if its target were missing.
    EXPECT_EQ(fs::exists(fs::symlink_status(config / c.at)), c.copied) << c.name;
    EXPECT_EQ(links.heard_about(shipped / c.at), c.copied ? 0u : 1u) << c.name;
  }
  EXPECT_EQ(test::read_bytes(config / "mine.json"), "the user's file");
  EXPECT_EQ(test::read_bytes(config / "presets" / "warm.json"), "the user's preset");
  // Only the link inside "more" is refused; the folder around it is still created.
  EXPECT_TRUE(fs::is_directory(config / "more"));
  EXPECT_EQ(test::read_bytes(config / INSTALL_RESET_MARKER_FILE), "build 9");
  for (const auto& entry : fs::recursive_directory_iterator(config)) {
    struct stat info {};
    // lstat reports the owner of the entry itself; stat would report that of a link's target.
    ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, links.user.uid) << entry.path();
    if (S_ISREG(info.st_mode)) {
      EXPECT_EQ(test::read_bytes(entry.path()).find("root's"), std::string::npos) << entry.path();
    }
  }
  EXPECT_EQ(links.roots_state(), roots_before);
}

}  // namespace
}  // namespace brilvane
