// Where a run as root writes its diagnostic reports in a user's config folder: the folder and the
// reports are the user's, and a link in the folder's place changes nothing of what it leads to.
#include "diag/report/report_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../report_fixture.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"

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

  // The user's link to a folder of root's in the report folder's place.
  test::TempFolder roots;
  ASSERT_EQ(::chmod(roots.path().c_str(), 0755), 0);
  fs::remove_all(config / "diagnostics");
  fs::create_symlink(roots.path(), config / "diagnostics");
  write_diag_report_files(config / "diagnostics", report);
  EXPECT_EQ(status_of(roots.path()).st_mode & 0777, 0755u);
  EXPECT_EQ(status_of(roots.path()).st_uid, 0u);
}

}  // namespace
}  // namespace brilvane
