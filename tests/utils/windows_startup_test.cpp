/*
 * Checks how starting at log-on is switched on, off and between its two forms: a desktop entry for
 * a plain start and a task for an elevated one. The entry is a real file in the fixture's own
 * config folder, while the tests of a working task use a fake that answers with scripted results.
 * A switch returns a Status whose code joins the entry's part and the task's part with a
 * semicolon, and a failing task makes the whole Status fail. The tests that give files to another
 * user need root and are skipped otherwise.
 */
#include "utils/windows_startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/xdg_autostart/xdg_autostart_entry.h"
#include "platform/process_self.h"
#include "support/fake_elevated_logon_task.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"
#include "support/users_links.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::FakeElevatedLogonTask;
using ::testing::HasSubstr;
namespace ws = windows_startup;

// Points XDG_CONFIG_HOME at a fresh folder for the test's life.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    if (old != nullptr) old_config_home_ = old;
    // The process id and test name keep test processes that run side by side out of each other's
    // folder. The folder is named and cleared here but not created, so a test that needs it
    // beforehand makes it itself.
    config_home_ = fs::temp_directory_path() /
                   ("brilvane-autostart-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(config_home_);
    setenv("XDG_CONFIG_HOME", config_home_.c_str(), 1);
  }
  // A variable that was unset before is unset again rather than left empty, so later tests in this
  // process see the environment as it was.
  void TearDown() override {
    if (old_config_home_) {
      setenv("XDG_CONFIG_HOME", old_config_home_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    fs::remove_all(config_home_);
  }

  fs::path entry_file() const {
    return config_home_ / "autostart" / (std::string(ws::RUN_VALUE_NAME) + ".desktop");
  }
  // A missing entry gives an empty string, not an error, so an expectation on its text fails
  // instead of the read.
  std::string entry_text() const {
    std::ifstream file(entry_file());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  fs::path config_home_;
  std::optional<std::string> old_config_home_;
};

TEST_F(StartupTest, PlainStartWritesAnAutostartEntryForThisProgram) {
  const Status status = ws::apply(true, false);
  EXPECT_EQ(status, (Status{true, "run_key_enabled; task_not_found"}));
  const std::string text = entry_text();
  EXPECT_THAT(text, HasSubstr("[Desktop Entry]\nType=Application\n"));
  EXPECT_THAT(text, HasSubstr("\nExec=" + desktop_exec_argument(current_executable_path()) + "\n"));
  // Enabling twice gives the same entry.
  EXPECT_EQ(ws::apply(true, false), status);
  EXPECT_EQ(entry_text(), text);
  // The empty braces become a default directory_iterator, which is the end of the range.
  const auto files = std::distance(fs::directory_iterator(config_home_ / "autostart"), {});
  EXPECT_EQ(files, 1);  // no temporary file left behind
}

TEST_F(StartupTest, DisablingRemovesTheEntryWhateverTheAdminSwitch) {
  ws::apply(true, false);
  EXPECT_EQ(ws::apply(false, true), (Status{true, "run_key_disabled; task_not_found"}));
  EXPECT_FALSE(fs::exists(entry_file()));
  // Switching off again with no entry left is still a success with the same code.
  EXPECT_EQ(ws::apply(false, false), (Status{true, "run_key_disabled; task_not_found"}));
}

TEST_F(StartupTest, ElevatedStartIsUnsupportedAndLeavesNoEntry) {
  // The plain entry is written first so that its removal can be seen. The entry goes even though
  // the elevated start then fails, so neither form is left in place.
  ws::apply(true, false);
  const Status status = ws::apply(true, true);
  EXPECT_FALSE(status.ok);
  EXPECT_EQ(status.code,
            "run_key_disabled; task_error: elevated log-on tasks are not available on Linux");
  EXPECT_FALSE(fs::exists(entry_file()));
}

TEST_F(StartupTest, ExecQuotingKeepsSpacesQuotesAndPercentSigns) {
  const std::string path = "/opt/My \"Light\" 100%/bin\\x/$HOME`id`";
  // Two layers of escaping apply. Quoting the argument puts a backslash before a quote, backslash,
  // dollar or backtick, and the string layer then doubles those backslashes: one backslash in the
  // path ends as four, and a dollar gets two before it. A percent sign is doubled, and spaces need
  // no more than the outer quotes.
  EXPECT_EQ(desktop_exec_argument(path), R"("/opt/My \\"Light\\" 100%%/bin\\\\x/\\$HOME\\`id\\`")");
  XdgAutostartEntry entry("Brilvane");
  EXPECT_EQ(ws::_set_run_key(true, path, entry), (Status{true, "run_key_enabled"}));
  EXPECT_THAT(entry_text(), HasSubstr("\nExec=" + desktop_exec_argument(path) + "\n"));
}

// A run as root with the user's own config folder: the entry and its folder are the user's, and a
// link the user left at the entry's temporary name is removed, never written through.
TEST_F(StartupTest, ARunAsRootLeavesTheEntryToTheUserAndWritesThroughNoLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives files away";
  const test::UnprivilegedUser user = test::unprivileged_user();
  fs::create_directories(config_home_);
  // The config folder belongs to the user while the process stays root, so files made without a
  // change of owner would show up as root's in the loop below.
  ASSERT_EQ(::chown(config_home_.c_str(), user.uid, user.gid), 0);
  XdgAutostartEntry entry("Brilvane");
  ASSERT_EQ(entry.write(std::string(ws::RUN_VALUE_NAME), "/bin/true"), std::nullopt);
  for (const fs::path& made : {config_home_ / "autostart", entry_file()}) {
    struct stat info {};
    // lstat looks at the path itself and would not follow a link to some other file's owner.
    ASSERT_EQ(::lstat(made.c_str(), &info), 0) << made;
    EXPECT_EQ(info.st_uid, user.uid) << made;
    EXPECT_EQ(info.st_gid, user.gid) << made;
  }
  test::TempFolder roots;
  test::write_bytes(roots / "secret", "root's");
  fs::create_symlink(roots / "secret", entry_file().string() + ".tmp");
  // A different program than in the first write, so the text check below proves that the entry was
  // really replaced and not just left as it was.
  ASSERT_EQ(entry.write(std::string(ws::RUN_VALUE_NAME), "/bin/false"), std::nullopt);
  EXPECT_EQ(test::read_bytes(roots / "secret"), "root's");
  EXPECT_THAT(entry_text(), HasSubstr("\nExec=" + desktop_exec_argument("/bin/false") + "\n"));
}

// The user's link in the autostart folder's place, to a folder of root's: a run as root neither
// writes its entry there nor removes root's, and tells why.
TEST_F(StartupTest, ARunAsRootWritesNoEntryThroughTheUsersLinkToRootsFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  test::UsersLinks links;
  fs::create_directories(config_home_);
  links.give_to_user(config_home_);
  const std::string entry_name = std::string(ws::RUN_VALUE_NAME) + ".desktop";
  test::write_bytes(links.roots() / entry_name, "root's entry");
  fs::create_symlink(links.roots(), config_home_ / "autostart");
  links.give_to_user(config_home_ / "autostart");
  const std::string roots_before = links.roots_state();
  XdgAutostartEntry entry("Brilvane");
  // An empty optional means success, so value_or puts in a word that cannot match and shows up in
  // the failure message.
  EXPECT_THAT(entry.write(std::string(ws::RUN_VALUE_NAME), "/bin/true").value_or("written"),
              HasSubstr("Operation not permitted"));
  EXPECT_THAT(entry.remove(std::string(ws::RUN_VALUE_NAME)).value_or("removed"), HasSubstr("Operation not permitted"));
  EXPECT_EQ(links.roots_state(), roots_before);
  // Both the write and the removal were refused because of this link, yet it is told once.
  EXPECT_EQ(links.heard_about(config_home_ / "autostart"), 1u);
}

TEST_F(StartupTest, UnwritableOrStuckEntriesAreErrors) {
  // The autostart folder is a file: nothing can be written.
  fs::create_directories(config_home_);
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // entry is tried.
  std::ofstream(config_home_ / "autostart") << "x";
  XdgAutostartEntry entry("Brilvane");
  EXPECT_THAT(ws::_set_run_key(true, "/bin/true", entry).code, HasSubstr("run_key_error: "));
  fs::remove(config_home_ / "autostart");
  // An entry that cannot be removed (a non-empty folder under its name) is not reported gone.
  fs::create_directories(entry_file() / "keep");
  const Status removed = ws::_set_run_key(false, "", entry);
  EXPECT_FALSE(removed.ok);
  EXPECT_THAT(removed.code, HasSubstr("run_key_error: "));
  EXPECT_EQ(ws::_set_run_key(true, "", entry),
            (Status{false, "run_key_error: the program's own path is unknown"}));
}

// Each case scripts the tool's results in order and lists the commands expected for them.
// Switching off queries first and deletes when the query exits with 0; an exit code of 1 there
// means no task, which counts as success. Error text is trimmed and goes before the output, and
// even a blank one keeps the output from being used.
TEST(StartupTask, ToolResultsBecomeTheTaskCodes) {
  struct Case {
    const char* name;
    bool enabled;
    std::vector<TaskToolRun> runs;
    std::vector<std::string> commands;
    Status expected;
  };
  const Case cases[] = {
      {"created", true, {{.exit_code = 0}}, {"create T /p"}, {true, "task_enabled"}},
      {"create fails silently",
       true,
       {{.exit_code = 1}},
       {"create T /p"},
       {false, "task_create_failed: "}},
      {"create error text wins",
       true,
       {{.exit_code = 1, .out = "out", .err = " denied \n"}},
       {"create T /p"},
       {false, "task_create_failed: denied"}},
      {"blank error text hides the output",
       true,
       {{.exit_code = 1, .out = "out", .err = "  "}},
       {"create T /p"},
       {false, "task_create_failed: "}},
      {"create cannot start",
       true,
       {{.failure = "not found"}},
       {"create T /p"},
       {false, "task_error: not found"}},
      {"no task to remove", false, {{.exit_code = 1}}, {"query T"}, {true, "task_not_found"}},
      {"removed",
       false,
       {{.exit_code = 0}, {.exit_code = 0}},
       {"query T", "delete T"},
       {true, "task_disabled"}},
      {"delete refused",
       false,
       {{.exit_code = 0}, {.exit_code = 5, .out = "Access denied"}},
       {"query T", "delete T"},
       {false, "task_delete_failed: Access denied"}},
      {"query past its limit",
       false,
       {{.failure = "timed out"}},
       {"query T"},
       {false, "task_error: timed out"}},
  };
  for (const Case& c : cases) {
    FakeElevatedLogonTask task;
    task.runs.assign(c.runs.begin(), c.runs.end());
    EXPECT_EQ(ws::_set_admin_task(c.enabled, "/p", task), c.expected) << c.name;
    std::vector<std::string> expected_commands;
    for (std::string command : c.commands) {
      // T stands for the task name in the table, so "create T /p" becomes "create", the real name
      // and "/p". A command without " T" would make replace throw, as find then returns npos.
      command.replace(command.find(" T"), 2, std::string(" ") + ws::TASK_NAME);
      expected_commands.push_back(command);
    }
    EXPECT_EQ(task.commands, expected_commands) << c.name;
  }
}

TEST_F(StartupTest, SwitchingBetweenPlainAndElevatedStart) {
  FakeElevatedLogonTask task;
  // The real entry is paired with the fake task, so both forms can succeed here. The entry still
  // lands in the fixture's folder.
  const ws::StartupMechanisms mechanisms{&native_user_start_entry(), &task};
  EXPECT_EQ(ws::apply(true, true, mechanisms), (Status{true, "run_key_disabled; task_enabled"}));
  EXPECT_EQ(ws::apply(true, false, mechanisms), (Status{true, "run_key_enabled; task_disabled"}));
  EXPECT_TRUE(fs::exists(entry_file()));
  // Switching to elevated creates the task without a query, and switching back queries before it
  // deletes.
  EXPECT_THAT(
      task.commands,
      ElementsAre(std::string("create ") + ws::TASK_NAME + " " + current_executable_path(),
                  std::string("query ") + ws::TASK_NAME, std::string("delete ") + ws::TASK_NAME));
}

}  // namespace
}  // namespace brilvane
