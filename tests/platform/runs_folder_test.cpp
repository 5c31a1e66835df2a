// The run's own folder under root: a run that was killed leaves it, and a later run removes it; it
// removes no folder of a run still going (whatever process ids the system has reused), and nothing
// else of that name in a folder anyone may write in, as /tmp. Its files are made, and it is
// removed, in the folder it opened, whatever is renamed over its path meanwhile.
#include "platform/runs_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/open_hook.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

// A process of its own that makes a run's folder in `parent` and holds it until it is killed.
class FolderMaker {
 public:
  explicit FolderMaker(const fs::path& parent) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      try {
        const RunsFolder folder(parent);
        const std::string name = folder.path().filename().string();
        if (::write(ready[1], name.data(), name.size()) < 0) ::_exit(3);
        ::close(ready[1]);
        while (true) ::pause();
      } catch (...) {
        ::_exit(2);
      }
    }
    ::close(ready[1]);
    char name[64];
    const ssize_t got = pid_ > 0 ? ::read(ready[0], name, sizeof name) : -1;
    ::close(ready[0]);
    if (got > 0) name_.assign(name, static_cast<size_t>(got));
  }
  ~FolderMaker() { kill(); }
  FolderMaker(const FolderMaker&) = delete;
  FolderMaker& operator=(const FolderMaker&) = delete;

  // The name of the folder it made; empty where it made none.
  const std::string& name() const { return name_; }
  // Ends it as SIGKILL does, its exit handlers never run.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

class RunsFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only a run as root makes a folder of its own";
  }
  test::TempFolder parent;  // stands for /tmp
};

TEST_F(RunsFolders, ALaterRunRemovesTheFoldersOfRunsThatEndedAndNothingElse) {
  FolderMaker killed(parent.path());
  FolderMaker running(parent.path());
  ASSERT_FALSE(killed.name().empty());
  ASSERT_FALSE(running.name().empty());
  killed.kill();
  ASSERT_TRUE(fs::is_directory(parent / killed.name())) << "a killed run leaves its folder";
  const test::UnprivilegedUser user = test::unprivileged_user();
  // What others may plant there under a run's name, and folders of root's that are no run's.
  fs::create_directory(parent / "roots-alone");
  fs::permissions(parent / "roots-alone", fs::perms::owner_all);
  fs::create_directory_symlink(parent / "roots-alone", parent / "brilvane-run-alinks");
  ASSERT_EQ(::lchown((parent / "brilvane-run-alinks").c_str(), user.uid, user.gid), 0);
  fs::create_directory(parent / "brilvane-run-users1");
  fs::permissions(parent / "brilvane-run-users1", fs::perms::owner_all);
  ASSERT_EQ(::chown((parent / "brilvane-run-users1").c_str(), user.uid, user.gid), 0);
  test::write_bytes(parent / "brilvane-run-afile1", "a user's file");
  ASSERT_EQ(::chown((parent / "brilvane-run-afile1").c_str(), user.uid, user.gid), 0);
  const std::vector<std::string> not_a_runs = {"brilvane-sound-AbC123", "brilvane-run-longer1x", "brilvane-run-open12"};
  for (const std::string& name : not_a_runs) fs::create_directory(parent / name);
  for (const char* name : {"brilvane-sound-AbC123", "brilvane-run-longer1x"})
    fs::permissions(parent / name, fs::perms::owner_all);  // a run's mode, not a run's name
  // brilvane-run-open12 has a run's name, and a mode no run's folder has.

  remove_ended_runs_folders(parent.path());

  EXPECT_FALSE(fs::exists(fs::symlink_status(parent / killed.name()))) << "the killed run's folder stayed";
  EXPECT_TRUE(fs::is_directory(parent / running.name())) << "a running run's folder went";
  EXPECT_TRUE(fs::is_symlink(parent / "brilvane-run-alinks"));
  EXPECT_TRUE(fs::is_directory(parent / "roots-alone")) << "a link's target went";
  EXPECT_TRUE(fs::is_directory(parent / "brilvane-run-users1")) << "a user's folder went";
  EXPECT_EQ(test::read_bytes(parent / "brilvane-run-afile1"), "a user's file");
  for (const std::string& name : not_a_runs) EXPECT_TRUE(fs::is_directory(parent / name)) << name;
}

// A run's folder is told by its lock, not by its maker's process id: a process that ended leaves
// a folder that a new process of the same id does not hold.
TEST_F(RunsFolders, AFolderIsKeptOnlyWhileItsMakerHoldsIt) {
  std::optional<RunsFolder> own(parent.path());
  const std::string name = own->path().filename().string();
  remove_ended_runs_folders(parent.path());
  EXPECT_TRUE(fs::is_directory(parent / name)) << "this process' own folder went";
  // A child forked from the maker holds the lock too while it lives (as it holds the folder's
  // descriptor), and never removes the folder itself.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    own.reset();
    ::_exit(fs::is_directory(parent / name) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child removed its maker's folder";
  own.reset();
  EXPECT_FALSE(fs::exists(fs::symlink_status(parent / name))) << "its maker's end removes it";
}

// The folder's path is swapped the moment the folder is first opened: its parent renamed away and
// another folder of the same names put in its place. The run's files are made, and the folder is
// removed, in the folder it made; the other folder is never touched.
TEST_F(RunsFolders, ItsFilesAreMadeAndItIsRemovedInTheFolderItOpened) {
  const fs::path moved = parent.path().string() + "-moved";
  std::string swapped;
  std::optional<RunsFolder> folder;
  {
    const test::OpenHook swap([&](const fs::path& opened, int) {
      const std::string name = opened.filename().string();
      if (!swapped.empty() || opened.parent_path() != parent.path() || !name.starts_with("brilvane-run-")) return;
      swapped = name;
      fs::rename(parent.path(), moved);
      test::write_bytes(parent / name / "mine", "the other folder's");
    });
    folder.emplace(parent.path());
  }
  ASSERT_FALSE(swapped.empty()) << "the folder was never opened by its name";
  folder->write("cookie", "run's bytes");
  folder->make_folder("home");
  EXPECT_EQ(test::read_bytes(moved / swapped / "cookie"), "run's bytes");
  EXPECT_TRUE(fs::is_directory(moved / swapped / "home"));
  EXPECT_FALSE(fs::exists(parent / swapped / "cookie")) << "made in the folder put in its place";
  EXPECT_FALSE(fs::exists(parent / swapped / "home")) << "made in the folder put in its place";

  folder->remove();
  EXPECT_FALSE(fs::exists(moved / swapped)) << "the run's folder stayed";
  EXPECT_EQ(test::read_bytes(parent / swapped / "mine"), "the other folder's") << "the other folder was removed";
  std::error_code ignored;
  fs::remove_all(moved, ignored);
}

}  // namespace
}  // namespace brilvane
