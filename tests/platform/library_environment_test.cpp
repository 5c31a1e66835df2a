// What a run as root gives the libraries of the user's environment: folders of the run's own, no
// variable that names their code or configuration, and folder lists only with folders that only
// root may have filled, their links resolved so nobody may point them elsewhere later.
#include "platform/library_environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/temp_folder.h"
#include "support/unprivileged_run.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

const LibraryFolders RUNS{"/run/home", "/run/config", "/run/data", "/run/cache", "/run/state", "/run/runtime",
                          "/run/tmp"};

struct Outcome {
  std::map<std::string, std::optional<std::string>> variables;
  // What the libraries get for `name`: "unset", or its value; "as the user's" where it is not set.
  std::string of(const std::string& name) const {
    const auto found = variables.find(name);
    if (found == variables.end()) return "as the user's";
    return found->second ? *found->second : "unset";
  }
};

Outcome for_users(const std::map<std::string, std::string>& users) {
  const std::vector<LibraryVariable> made = libraries_environment(RUNS, [&](const std::string& name) {
    const auto found = users.find(name);
    return found == users.end() ? std::nullopt : std::optional<std::string>(found->second);
  });
  Outcome outcome;
  for (const LibraryVariable& variable : made) outcome.variables[variable.name] = variable.value;
  return outcome;
}

TEST(LibraryEnvironment, TheLibrariesGetTheRunsFoldersAndNoneOfTheUsersCodeOrConfiguration) {
  const Outcome outcome = for_users({{"HOME", "/home/user"},
                                     {"XDG_CONFIG_HOME", "/home/user/.config"},
                                     {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                     {"ALSA_CONFIG_PATH", "/home/user/alsa.conf"},
                                     {"QT_PLUGIN_PATH", "/home/user/plugins"},
                                     {"FONTCONFIG_FILE", "/home/user/fonts.conf"},
                                     {"DBUS_SESSION_BUS_ADDRESS", "unixexec:path=/home/user/bus"},
                                     {"QT_QPA_PLATFORMTHEME", "gtk3"},
                                     {"XCURSOR_THEME", "../../home/user/cursors"},
                                     {"WAYLAND_DISPLAY", "wayland-0"},
                                     {"LANG", "de_DE.UTF-8"}});
  EXPECT_EQ(outcome.of("HOME"), "/run/home");
  EXPECT_EQ(outcome.of("XDG_CONFIG_HOME"), "/run/config");
  EXPECT_EQ(outcome.of("XDG_DATA_HOME"), "/run/data");
  EXPECT_EQ(outcome.of("XDG_CACHE_HOME"), "/run/cache");
  EXPECT_EQ(outcome.of("XDG_STATE_HOME"), "/run/state");
  EXPECT_EQ(outcome.of("XDG_RUNTIME_DIR"), "/run/runtime");
  EXPECT_EQ(outcome.of("TMPDIR"), "/run/tmp");
  for (const char* name : {"ALSA_CONFIG_PATH", "QT_PLUGIN_PATH", "FONTCONFIG_FILE", "XCURSOR_THEME"})
    EXPECT_EQ(outcome.of(name), "unset") << name;
  EXPECT_EQ(outcome.of("QT_QPA_PLATFORMTHEME"), "generic");
  EXPECT_EQ(outcome.of("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/proc/brilvane-no-bus");
  EXPECT_EQ(outcome.of("AT_SPI_BUS_ADDRESS"), "unix:path=/proc/brilvane-no-bus");
  EXPECT_EQ(outcome.of("WAYLAND_DISPLAY"), "/run/user/1000/wayland-0") << "the user's display";
  EXPECT_EQ(outcome.of("LANG"), "as the user's");
  EXPECT_EQ(for_users({{"XCURSOR_THEME", "Adwaita"}}).of("XCURSOR_THEME"), "as the user's")
      << "a theme's name picks among the system's";
}

// LOCPATH (and GCONV_PATH, XDG_DATA_DIRS, XDG_CONFIG_DIRS) keep only folders that only root may
// have filled, with their links resolved.
TEST(LibraryEnvironment, AFolderListKeepsOnlyFoldersOnlyRootMayHaveFilled) {
  if (::geteuid() != 0) GTEST_SKIP() << "the folders of root's are made by root";
  const test::UnprivilegedUser user = test::unprivileged_user();
  test::TempFolder top;  // root's, 0700, in the sticky /tmp
  const fs::path roots = top / "locales";
  fs::create_directory(roots);
  const fs::path users = top / "users";
  fs::create_directory(users);
  ASSERT_EQ(::chown(users.c_str(), user.uid, user.gid), 0);
  const fs::path roots_in_users = users / "roots";  // root's folder, in a folder the user may change
  fs::create_directory(roots_in_users);
  const fs::path open_to_all = top / "open";
  fs::create_directory(open_to_all);
  fs::permissions(open_to_all, fs::perms::all);
  fs::create_directory_symlink(roots, top / "link");  // root's link in root's folder
  const std::string resolved = fs::canonical(roots).string();
  const struct {
    const char* name;
    std::string value;
    std::string kept;  // "unset" where nothing is
  } cases[] = {
      {"a folder of root's on a way of root's", roots.string(), resolved},
      {"a folder of root's through a link of root's", (top / "link").string(), resolved},
      {"the user's folder", users.string(), "unset"},
      {"a folder of root's in the user's folder", roots_in_users.string(), "unset"},
      {"a folder anyone may write in", open_to_all.string(), "unset"},
      {"the sticky /tmp itself", "/tmp", "unset"},
      {"a relative folder", "locales", "unset"},
      {"a missing folder", (top / "missing").string(), "unset"},
      {"the user's and root's", users.string() + ":" + roots.string() + "::", resolved},
      {"two of root's", roots.string() + ":/usr/share", resolved + ":/usr/share"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"LOCPATH", "GCONV_PATH", "XDG_DATA_DIRS"})
      EXPECT_EQ(for_users({{name, c.value}}).of(name), c.kept) << name;
  }
}

}  // namespace
}  // namespace brilvane
