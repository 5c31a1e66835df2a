#include <gtest/gtest.h>

#include <fcntl.h>

#include "main/program_run.h"
#include "support/temp_folder.h"

namespace brilvane {
namespace {

using test::run_program;

TEST(ProgramCommandLine, ExitCodesAndStreams) {
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    const char* in_out;
    const char* in_err;
  } cases[] = {
      {{"stray.txt"}, 2, "", "unrecognized arguments: stray.txt"},
      {{"--help"}, 0, "--seconds SECONDS", ""},
      {{"-h"}, 0, "Run without GUI", ""},
      {{"--hel"}, 0, "Headless run seconds", ""},
      {{"--seconds", "x"}, 2, "", "invalid int value: 'x'"},
      {{"--seconds=1.5"}, 2, "", "invalid int value"},
      {{"--seconds"}, 2, "", "expected one argument"},
      {{"--he"}, 2, "", "ambiguous option"},
      {{"--sec=3", "--help"}, 0, "usage:", ""},
      {{"--seconds", "-4", "--elevated", "--help"}, 0, "usage:", ""},
      {{"--headless=yes"}, 2, "", "ignored explicit argument"},
  };
  for (const auto& c : cases) {
    const auto run = run_program(c.arguments, {});
    std::string label;
    for (const auto& word : c.arguments) label += word + " ";
    EXPECT_EQ(run.exit_code, c.exit_code) << label << run.err;
    EXPECT_NE(run.out.find(c.in_out), std::string::npos) << label << run.out;
    EXPECT_NE(run.err.find(c.in_err), std::string::npos) << label << run.err;
    if (c.exit_code == 2) {
      EXPECT_TRUE(run.err.starts_with("usage:")) << label;
    }
  }
}

TEST(ProgramCommandLine, HelpHidesTheElevatedOption) {
  const auto run = run_program({"--help"}, {});
  EXPECT_NE(run.out.find("--headless"), std::string::npos);
  EXPECT_EQ(run.out.find("--elevated"), std::string::npos);
}

TEST(ProgramCommandLine, BadArgumentTouchesNoFile) {
  test::TempFolder home;
  const auto run = run_program({"stray"}, {"LOCALAPPDATA=" + home.path().string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST(ProgramWindowedStart, WithoutADisplayPointsToHeadlessAndTouchesNoFile) {
  test::TempFolder home;
  const auto run = run_program({}, {"LOCALAPPDATA=" + home.path().string(), "QT_QPA_PLATFORM=", "DISPLAY=",
                                    "WAYLAND_DISPLAY="});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST(ProgramHeadless, RunsTheOutputWithoutSessionStateOrCrashLog) {
  test::TempFolder home;
  const auto config = home.path() / "Brilvane" / "config";
  std::filesystem::create_directories(config);
  // No OpenRGB server start (and so no wait for its port): the run meets no device at all.
  test::write_bytes(config / "default_settings.json", R"({"openrgb": {"auto_start": false}})");
  const auto run = run_program({"--headless", "--seconds", "0"}, {"LOCALAPPDATA=" + home.path().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("[headless] devices=1\n[headless] 0: Virtual Quorvale Hub | leds=60 | fw=sim\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("[headless] stopped\n")) << run.out;
  EXPECT_FALSE(std::filesystem::exists(config / "session_state.json"));
}

}  // namespace
}  // namespace brilvane
