// The version and build date the program shows come from the project itself: the version from the
// top-level CMakeLists.txt, the date from the commit the tree was built from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <fstream>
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

bool digit_or_dot(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }

TEST(BuildInfo, VersionIsTheProjectVersion) {
  const std::string cmake = file_text(std::filesystem::path(BRILVANE_SOURCE_DIR) / "CMakeLists.txt");
  const std::string_view project = "project(brilvane VERSION ";
  const size_t at = cmake.find(project);
  ASSERT_NE(at, std::string::npos);
  const auto begin = cmake.begin() + static_cast<std::ptrdiff_t>(at + project.size());
  const std::string version(begin, std::find_if_not(begin, cmake.end(), digit_or_dot));
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(APP_VERSION, "V" + version);
  EXPECT_EQ(APP_NAME, "Brilvane");
}

// YYYY-MM-DD.
bool is_iso_date(std::string_view text) {
  if (text.size() != 10) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? text[i] != '-' : !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// The date of the commit checked out (when this tree is a git checkout and the build did not get a
// SOURCE_DATE_EPOCH of its own), never the day the build ran.
TEST(BuildInfo, DateIsTheCommitDate) {
  EXPECT_TRUE(is_iso_date(BUILD_DATE)) << BUILD_DATE;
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
