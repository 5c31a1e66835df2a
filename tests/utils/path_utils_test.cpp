/*
 * Checks how the program finds its folders. The user's data folder comes from LOCALAPPDATA, then
 * XDG_DATA_HOME, then HOME, and the user's config folder lies inside it. The bundled config folder
 * depends on the executable's place instead.
 */
#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "utils/path_utils.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

TEST(PathUtils, UserDataFolderFollowsEnvironment) {
  struct Case {
    std::optional<std::string> local_app_data, xdg_data_home;
    const char* expected;
  };
  const Case cases[] = {
      {"/data/local", "/xdg", "/data/local/Brilvane"},
      {"/not/there", std::nullopt, "/not/there/Brilvane"},  // taken unchecked, nothing created
      {"", "/xdg", "/xdg/Brilvane"},                         // empty counts as unset
      {std::nullopt, "/xdg", "/xdg/Brilvane"},
      {std::nullopt, "relative/xdg", "/home/tester/.local/share/Brilvane"},  // relative is ignored
      {std::nullopt, std::nullopt, "/home/tester/.local/share/Brilvane"},
      {std::nullopt, "", "/home/tester/.local/share/Brilvane"},
  };
  for (const auto& c : cases) {
    // Every case sets all three variables in a ScopedEnv of its own, so neither the machine's
    // values nor an earlier case decides the result.
    test::ScopedEnv env;
    env.set("HOME", "/home/tester").set("LOCALAPPDATA", c.local_app_data).set("XDG_DATA_HOME", c.xdg_data_home);
    EXPECT_EQ(app_user_data_dir(), fs::path(c.expected));
    EXPECT_EQ(user_config_dir(), fs::path(c.expected) / "config");
  }
  EXPECT_FALSE(fs::exists("/not/there"));
}

TEST(PathUtils, EachCallReadsTheEnvironmentAgain) {
  test::ScopedEnv env;
  env.set("LOCALAPPDATA", "/first");
  // Kept by value, so the second lookup cannot alter it. A folder remembered from this call would
  // make the last check see /first.
  const fs::path first = user_config_dir();
  env.set("LOCALAPPDATA", "/second");
  EXPECT_EQ(first, fs::path("/first/Brilvane/config"));
  EXPECT_EQ(user_config_dir(), fs::path("/second/Brilvane/config"));
}

TEST(PathUtils, BaseFolderIsTheResolvedExecutableFolder) {
  const fs::path base = app_base_dir();
  EXPECT_TRUE(base.is_absolute());
  // /proc/self/exe is itself a link, and canonical resolves it to the real file before its folder
  // is taken.
  EXPECT_EQ(base, fs::canonical("/proc/self/exe").parent_path());
  EXPECT_EQ(bundled_config_dir(), base / "config");
}

}  // namespace
}  // namespace brilvane
