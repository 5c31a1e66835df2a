/*
 * Checks how the PawnIO driver is detected, how its installer is found under the program's
 * third_party folders, and how that installer is started, either interactively or silently.
 * FakeEnvSystem supplies the driver file, the service answers and the outcomes of runs, and
 * records the queries and commands that the tests read back. The search itself walks real files,
 * which the fixture creates in a temporary folder. A silent install joins all three parts: it
 * finds the installer, runs it and then needs the driver to be detected.
 */
#include "utils/pawnio_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fake_env_facilities.h"
#include "support/temp_folder.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::FakeEnvSystem;

TEST(PawnioDriver, DriverFileAnswersWithoutAnyServiceQuery) {
  FakeEnvSystem system;
  system.drivers.driver_file = true;
  EXPECT_TRUE(_has_pawnio(system.facilities()));
  EXPECT_TRUE(system.drivers.queried.empty());
}

TEST(PawnioDriver, ServiceQueriesRunInOrderUntilOneNamesTheService) {
  struct Case {
    const char* name;
    std::map<std::string, ServiceQueryOutput> services;
    bool expected;
    size_t queries;
  };
  // An answer is judged by its text, in either stream: a state line is enough without the name,
  // while a failure text is not. The count shows where the queries stopped: "pawnio" is asked
  // second, so its hit costs two, and a hit on the third name costs as many as no hit at all.
  const Case cases[] = {
      {"every query fails", {}, false, 3},
      {"not found text", {{"PawnIO", {"[SC] OpenService FAILED 1060", ""}}}, false, 3},
      {"state only", {{"pawnio", {"        STATE              : 4  RUNNING", ""}}}, true, 2},
      {"name in error stream", {{"PawnIODriver", {"", "SERVICE_NAME: PawnIODriver"}}}, true, 3},
  };
  for (const Case& c : cases) {
    FakeEnvSystem system;
    system.drivers.services = c.services;
    EXPECT_EQ(_has_pawnio(system.facilities()), c.expected) << c.name;
    EXPECT_EQ(system.drivers.queried.size(), c.queries) << c.name;
  }
  // A system without services fails every query, so the full order of names shows.
  FakeEnvSystem system;
  _has_pawnio(system.facilities());
  EXPECT_THAT(system.drivers.queried, ElementsAre("PawnIO", "pawnio", "PawnIODriver"));
}

TEST(PawnioDriver, LinuxReportsNotInstalled) { EXPECT_FALSE(_has_pawnio()); }

TEST(PawnioDriver, NamePatternsIgnoreCaseAndMatchWholeNames) {
  EXPECT_TRUE(matches_name_pattern("pawnio_setup.MSI", "PawnIO*.msi"));
  EXPECT_TRUE(matches_name_pattern("PawnIO.exe", "PawnIO*.exe"));
  EXPECT_TRUE(matches_name_pattern("Setup-PawnIO-x64.exe", "*PawnIO*.exe"));
  // Without a leading star the pattern is tied to the first character, and without a trailing one
  // to the last, which is why PawnIO.exe.bak is refused below.
  EXPECT_FALSE(matches_name_pattern("Setup-PawnIO-x64.exe", "PawnIO*.exe"));
  EXPECT_FALSE(matches_name_pattern("PawnIO.exe.bak", "PawnIO*.exe"));
}

class PawnioInstallerSearch : public ::testing::Test {
 protected:
  void SetUp() override { system_.program_dir = base_; }

  // Makes the missing parent folders and a one-byte file, and returns the full path for comparing
  // with the search result. The content does not matter, as the fake runner executes nothing.
  fs::path touch(const fs::path& relative) {
    const fs::path path = base_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    return path;
  }

  // A folder of this test's own: runs side by side never share one.
  test::TempFolder folder_;
  // Bound to the path inside folder_, so folder_ must stay declared above it: members are
  // initialized in the order of their declaration.
  const fs::path& base_ = folder_.path();
  FakeEnvSystem system_;
};

TEST_F(PawnioInstallerSearch, PatternsComeBeforeDepthAndRootsBeforePatterns) {
  touch("third_party/OpenRGB/PawnIO_setup.msi");
  touch("third_party/PawnIO/PawnIO_setup.exe");
  // The package wins from two folders down because .msi is looked for through the whole PawnIO
  // root before .exe is. The package under OpenRGB lies higher but belongs to the second root.
  const fs::path package = touch("third_party/PawnIO/deep/er/PawnIO_setup.msi");
  EXPECT_EQ(_find_pawnio_installer(system_.facilities()), package);
}

TEST_F(PawnioInstallerSearch, SecondRootAndPrefixedNames) {
  fs::create_directories(base_ / "third_party/PawnIO/PawnIO_old.msi");  // a folder: passed over
  // Reached only because the first root holds no matching file. The name begins with Setup-, so a
  // pattern starting at PawnIO would miss it.
  const fs::path prefixed = touch("third_party/OpenRGB/tools/Setup-PawnIO-x64.exe");
  EXPECT_EQ(_find_pawnio_installer(system_.facilities()), prefixed);
}

TEST_F(PawnioInstallerSearch, LinkedFoldersAreNotEntered) {
  const fs::path outside = touch("elsewhere/PawnIO_setup.exe");
  fs::create_directories(base_ / "third_party/PawnIO");
  // The link lies inside a searched root and leads to a file whose name would match, so finding
  // nothing proves that the walk stops at the link.
  fs::create_directory_symlink(outside.parent_path(), base_ / "third_party/PawnIO/linked");
  EXPECT_EQ(_find_pawnio_installer(system_.facilities()), std::nullopt);
}

TEST_F(PawnioInstallerSearch, BaseOverride) {
  const fs::path installer = touch("third_party/PawnIO/PawnIO.exe");
  system_.base_override = (base_ / "missing").string();  // not existing: the program folder
  EXPECT_EQ(_find_pawnio_installer(system_.facilities()), installer);
  system_.base_override = installer.string();  // a file: both roots missing
  EXPECT_EQ(_find_pawnio_installer(system_.facilities()), std::nullopt);
  // With no override and an empty program folder there is no base to search from, and the answer
  // is nothing.
  system_.program_dir.clear();
  system_.base_override.reset();
  EXPECT_EQ(_find_pawnio_installer(system_.facilities()), std::nullopt);
}

TEST_F(PawnioInstallerSearch, InteractiveStart) {
  EXPECT_EQ(launch_pawnio_interactive(system_.facilities()),
            (Status{false, "installer_not_found"}));

  // The extension in capitals still marks a package, which is handed to msiexec instead of being
  // started itself.
  const fs::path package = touch("third_party/PawnIO/PawnIO.MSI");
  EXPECT_EQ(launch_pawnio_interactive(system_.facilities()), (Status{true, "started"}));
  EXPECT_THAT(system_.installers.started,
              ElementsAre(InstallerCommand{"msiexec", {"/i", package.string()}}));

  system_.installers.start_failure = "no such program";
  EXPECT_EQ(launch_pawnio_interactive(system_.facilities()),
            (Status{false, "installer_error:no such program"}));

  // The real Linux runner cannot start a Windows installer and says so.
  auto native = system_.facilities();
  // Only the runner is replaced in this copy; the search still uses the fake's program folder and
  // finds the package, so the error comes from the start.
  native.installers = &native_installer_runner();
  EXPECT_EQ(launch_pawnio_interactive(native),
            (Status{false, std::string("installer_error:") + INSTALLERS_UNAVAILABLE}));
}

TEST_F(PawnioInstallerSearch, InteractiveStartOfAProgramRunsItDirectly) {
  // The space in the name must not split the path: the program is one string and its argument list
  // stays empty.
  const fs::path program = touch("third_party/PawnIO/PawnIO setup.exe");
  EXPECT_EQ(launch_pawnio_interactive(system_.facilities()), (Status{true, "started"}));
  EXPECT_THAT(system_.installers.started, ElementsAre(InstallerCommand{program.string(), {}}));
}

TEST_F(PawnioInstallerSearch, SilentPackageNeedsExitZeroAndTheDriver) {
  const fs::path package = touch("third_party/PawnIO/PawnIO.msi");
  // Any exit code but 0 counts as failure and is passed on in the status. A package gets a single
  // run, as the list of commands below shows.
  system_.installers.outcomes = {{.exit_code = 3010u}};
  EXPECT_EQ(install_pawnio_silently(system_.facilities()),
            (Status{false, "installer_failed:3010"}));
  EXPECT_THAT(
      system_.installers.ran,
      ElementsAre(InstallerCommand{"msiexec", {"/i", package.string(), "/quiet", "/norestart"}}));

  system_.installers.outcomes = {{.exit_code = 0u}};
  // The driver file appears only through the run, so success here depends on detection taking
  // place after the installer has finished.
  system_.installers.after_run = [this] { system_.drivers.driver_file = true; };
  EXPECT_EQ(install_pawnio_silently(system_.facilities()), (Status{true, "installed"}));
}

TEST_F(PawnioInstallerSearch, SilentProgramTriesEachSwitchSet) {
  const fs::path program = touch("third_party/PawnIO/PawnIO_setup.exe");
  // Exit 0 without a detected driver moves on; the last run's code is reported.
  system_.installers.outcomes = {{.exit_code = 0u}, {.exit_code = 0u}, {.exit_code = 2u},
                                 {.exit_code = 0u}, {.exit_code = 1u}, {.exit_code = 4294967295u}};
  EXPECT_EQ(install_pawnio_silently(system_.facilities()),
            (Status{false, "installer_failed:4294967295"}));
  // Asserted, not merely expected, because the checks below index into the list up to its sixth
  // entry.
  ASSERT_EQ(system_.installers.ran.size(), 6u);
  EXPECT_EQ(system_.installers.ran[0], (InstallerCommand{program.string(), {"/S"}}));
  EXPECT_EQ(
      system_.installers.ran[5],
      (InstallerCommand{program.string(), {"/VERYSILENT", "/NORESTART", "/SUPPRESSMSGBOXES"}}));
}

TEST_F(PawnioInstallerSearch, SilentRunPastItsLimitStopsAtOnce) {
  touch("third_party/PawnIO/PawnIO_setup.exe");
  // Exit code 1 lets the next switch set have its turn, but a run that ends in a failure text
  // instead of a code ends the whole attempt. Two of the six possible runs take place, since each
  // further one could use up the time limit again.
  system_.installers.outcomes = {{.exit_code = 1u}, {.failure = "timed out after 120 s"}};
  EXPECT_EQ(install_pawnio_silently(system_.facilities()),
            (Status{false, "installer_error:timed out after 120 s"}));
  EXPECT_EQ(system_.installers.ran.size(), 2u);
}

}  // namespace
}  // namespace brilvane
