// Where a run as root writes its diagnostic reports in a user's config folder: the folder and the
// reports are the user's, and a link in the folder's place or at a report's name changes nothing
// of what it leads to.
#include "diag/report/report_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "../report_fixture.h"
#include "support/owner_change_hook.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"
#include "support/users_links.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

struct stat status_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info;
}

TEST(DiagReportFiles, ARunAsRootLeavesTheReportsToTheUserAndNoOtherFolderChanged) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives files away";
  const test::UnprivilegedUser user = test::unprivileged_user();
  test::TempFolder config;
  ASSERT_EQ(::chown(config.path().c_str(), user.uid, user.gid), 0);
  const Json report = test::load_report_fixture("healthy");

  const DiagReportPaths paths = write_diag_report_files(config / "diagnostics", report);
  for (const fs::path& made : {config / "diagnostics", paths.json, paths.text}) {
    EXPECT_EQ(status_of(made).st_uid, user.uid) << made;
    EXPECT_EQ(status_of(made).st_gid, user.gid) << made;
  }
  EXPECT_EQ(status_of(config / "diagnostics").st_mode & 0777, 0700u);

  // The user's link to a folder of root's in the report folder's place: nothing is written there.
  test::TempFolder roots;
  ASSERT_EQ(::chmod(roots.path().c_str(), 0755), 0);
  fs::remove_all(config / "diagnostics");
  fs::create_symlink(roots.path(), config / "diagnostics");
  ASSERT_EQ(::lchown((config / "diagnostics").c_str(), user.uid, user.gid), 0);
  EXPECT_THROW(write_diag_report_files(config / "diagnostics", report), fs::filesystem_error);
  EXPECT_EQ(status_of(roots.path()).st_mode & 0777, 0755u);
  EXPECT_EQ(status_of(roots.path()).st_uid, 0u);
  EXPECT_TRUE(fs::is_empty(roots.path()));
}

// The reports' names are known beforehand (the time and the process): the user's links at them,
// to missing names in a folder of root's, lead a run as root nowhere.
TEST(DiagReportFiles, ARunAsRootWritesNoReportThroughTheUsersLinksAtItsNames) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  test::UsersLinks links;
  const fs::path folder = links.home() / "diagnostics";
  links.make_users_folder(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  for (std::time_t at = std::time(nullptr), last = at + 4; at <= last; ++at) {
    std::tm parts{};
    localtime_r(&at, &parts);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &parts);
    const DiagReportPaths paths = diag_report_paths(folder, stamp, static_cast<long>(::getpid()));
    for (const fs::path& name : {paths.json, paths.text}) links.user_link(links.roots() / name.filename(), name);
  }
  const std::string roots_before = links.roots_state();
  EXPECT_THROW(write_diag_report_files(folder, test::load_report_fixture("healthy")), fs::filesystem_error);
  EXPECT_EQ(links.roots_state(), roots_before);
  EXPECT_EQ(links.heard().size(), 1u);
}

// Both reports are written in the folder made private, as it was opened: a link the user swaps in
// for it as the first report is begun (to a folder of root's, or to an open folder of the user's)
// receives neither, and both land in the folder first opened.
TEST(DiagReportFiles, ARunAsRootWritesBothReportsInTheFolderItMadePrivate) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives files away";
  const struct {
    const char* name;
    bool roots;  // the link leads to root's folder, else to the user's open one
  } cases[] = {{"swapped for a link to root's folder", true}, {"swapped for a link to the user's open folder", false}};
  for (const auto& c : cases) {
    test::UsersLinks links;
    const fs::path folder = links.home() / "diagnostics";
    const fs::path first = links.home() / "diagnostics-first";
    const fs::path open = links.home() / "open";
    links.make_users_folder(open);
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    const std::string roots_before = links.roots_state();
    bool swapped = false;
    {
      const test::OwnerChangeHook swap([&](const fs::path& changed) {
        if (swapped || !changed.filename().string().starts_with(".diagnostic_")) return;
        swapped = true;
        fs::rename(folder, first);
        links.user_link(c.roots ? links.roots() : open, folder);
      });
      EXPECT_NO_THROW(write_diag_report_files(folder, test::load_report_fixture("healthy"))) << c.name;
    }
    ASSERT_TRUE(swapped) << c.name;
    size_t reports = 0;
    for (const auto& entry : fs::directory_iterator(first)) reports += entry.path().filename().string().starts_with("diagnostic_");
    EXPECT_EQ(reports, 2u) << c.name;
    EXPECT_EQ(status_of(first).st_mode & 0777, 0700u) << c.name;
    EXPECT_TRUE(fs::is_empty(open)) << c.name;
    EXPECT_EQ(links.roots_state(), roots_before) << c.name;
  }
}

}  // namespace
}  // namespace brilvane
