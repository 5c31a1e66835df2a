// The version and build date the program shows come from the project itself: the version from the
// top-level CMakeLists.txt, the date from the commit the tree was built from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "support/spawn_program.h"
#include "support/temp_folder.h"
#include "utils/build_info.h"
#include "utils/product_env.h"

namespace brilvane {
namespace {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(BuildInfo, VersionIsTheProjectVersion) {
  const std::string cmake = file_text(std::filesystem::path(BRILVANE_SOURCE_DIR) / "CMakeLists.txt");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(cmake, match, std::regex(R"(project\(brilvane VERSION ([0-9.]+))")));
  EXPECT_EQ(APP_VERSION, "V" + match[1].str());
  EXPECT_EQ(APP_NAME, "Brilvane");
}

// The date of the commit checked out (when this tree is a git checkout and the build did not get a
// SOURCE_DATE_EPOCH of its own), never the day the build ran.
TEST(BuildInfo, DateIsTheCommitDate) {
  EXPECT_TRUE(std::regex_match(std::string(BUILD_DATE), std::regex(R"(\d{4}-\d{2}-\d{2})"))) << BUILD_DATE;
  if (std::getenv("SOURCE_DATE_EPOCH")) GTEST_SKIP() << "SOURCE_DATE_EPOCH sets the date";
  test::TempFolder folder;
  const std::string out = (folder / "date").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const pid_t pid = test::spawn_program("/usr/bin/git", {"-C", BRILVANE_SOURCE_DIR, "log", "-1", "--format=%cs"},
                                        {}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (pid == 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    GTEST_SKIP() << "no git checkout to compare with";
  std::string commit_date = file_text(out);
  while (!commit_date.empty() && commit_date.back() == '\n') commit_date.pop_back();
  EXPECT_EQ(BUILD_DATE, commit_date);
}

// BRILVANE_<NAME> is the name; QUORVALE_<NAME> is still read when it is unset.
TEST(ProductEnv, NewNameFirstThenTheOldOne) {
  const auto lookup_of = [](std::map<std::string, std::string> env) {
    return [env](const std::string& name) -> std::optional<std::string> {
      const auto found = env.find(name);
      return found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
  };
  EXPECT_EQ(product_env("RUNTIME_LOG", lookup_of({{"BRILVANE_RUNTIME_LOG", "0"}, {"QUORVALE_RUNTIME_LOG", "1"}})), "0");
  EXPECT_EQ(product_env("RUNTIME_LOG", lookup_of({{"QUORVALE_RUNTIME_LOG", "1"}})), "1");
  EXPECT_EQ(product_env("RUNTIME_LOG", lookup_of({{"BRILVANE_RUNTIME_LOG", ""}, {"QUORVALE_RUNTIME_LOG", "1"}})), "");
  EXPECT_EQ(product_env("RUNTIME_LOG", lookup_of({{"RUNTIME_LOG", "1"}})), std::nullopt);
}

}  // namespace
}  // namespace brilvane
