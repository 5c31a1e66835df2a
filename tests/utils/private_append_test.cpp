// Appending to a file only its user may read: the file is created private, bytes go to its end, a
// failure names its step and the system's error, and a run as root appends only to a file of the
// folder's owner (or of the owner of the link that led there).
#include "utils/private_append.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/owned_files.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"
#include "support/users_links.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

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
  // A run as root appends to no device; any other user writes where the kernel lets it.
  const auto told = test::run_unprivileged([] {
    const auto full = append_private_file("/dev/full", "x");
    if (!full) return std::string("written");
    return std::string(full->step == AppendFailure::Step::write ? "write " : "other step ") +
           std::to_string(full->error);
  });
  EXPECT_EQ(told, "write " + std::to_string(ENOSPC));
}

// What a run as root meets at a log's name in the user's folder: the user's own file, or a file
// of root's left by an older run, takes the line; a link to root's file (followed or at a name
// held open), a second name of root's file, another user's file or a pipe takes nothing, and the
// refusal is told. The user's link to the user's own file is written through.
TEST(PrivateAppend, ARunAsRootAppendsOnlyToAFileOfTheFoldersOrTheLinksOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  test::UsersLinks links;
  const fs::path logs = links.home() / "logs";
  links.make_users_folder(logs);
  links.users_file(links.home() / "dotfiles" / "feedback.jsonl", "");
  const std::string roots_before = links.roots_state();
  enum class Meets { users_file, roots_file, users_link_to_users_file, link_to_roots_file, second_name_of_roots_file,
                     another_users_file, pipe };
  const struct {
    const char* name;
    Meets meets;
    bool appended;
  } cases[] = {{"the user's file", Meets::users_file, true},
               {"root's file left by an older run", Meets::roots_file, true},
               {"the user's link to the user's file", Meets::users_link_to_users_file, true},
               {"the user's link to root's file", Meets::link_to_roots_file, false},
               {"a second name of root's file", Meets::second_name_of_roots_file, false},
               {"another user's file", Meets::another_users_file, false},
               {"a pipe", Meets::pipe, false}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "log" + std::to_string(++n);
    const fs::path file = logs / name;
    switch (c.meets) {
      case Meets::users_file: links.users_file(file, "before\n"); break;
      case Meets::roots_file: test::write_bytes(file, "before\n"); break;
      case Meets::users_link_to_users_file: links.user_link(links.home() / "dotfiles" / "feedback.jsonl", file); break;
      case Meets::link_to_roots_file: links.user_link(links.secret, file); break;
      case Meets::second_name_of_roots_file: ASSERT_EQ(::link(links.secret.c_str(), file.c_str()), 0); break;
      case Meets::another_users_file:
        test::write_bytes(file, "before\n");
        ASSERT_EQ(::chown(file.c_str(), 4321, 4321), 0);
        break;
      case Meets::pipe: ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); break;
    }
    // By its path (links at it followed under the rule), and in the folder held open (a link at
    // the name never followed).
    const OpenFolder held(logs);
    const std::optional<AppendFailure> by_path = append_private_file(file, "by path\n");
    const std::optional<AppendFailure> in_folder = append_private_file(held, name, "in the folder\n");
    if (c.appended) {
      EXPECT_EQ(by_path, std::nullopt) << c.name;
      if (c.meets != Meets::users_link_to_users_file) {
        EXPECT_EQ(in_folder, std::nullopt) << c.name;
        EXPECT_EQ(test::read_bytes(file), "before\nby path\nin the folder\n") << c.name;
      }
    } else {
      ASSERT_TRUE(by_path && in_folder) << c.name;
      EXPECT_EQ(by_path->step, AppendFailure::Step::open) << c.name;
      // A pipe nobody reads cannot even be opened (and holds nothing up).
      const int expected = c.meets == Meets::pipe ? ENXIO : LINK_REFUSED;
      EXPECT_EQ(by_path->error, expected) << c.name;
      EXPECT_EQ(in_folder->error, expected) << c.name;
      if (c.meets != Meets::pipe) {
        EXPECT_GE(links.heard_about(file), 1u) << c.name;
      }
    }
    EXPECT_EQ(links.roots_state(), roots_before) << c.name;
  }
  EXPECT_EQ(test::read_bytes(links.home() / "dotfiles" / "feedback.jsonl"), "by path\n");
}

}  // namespace
}  // namespace brilvane
