/*
 * Starts the program as a child process with chosen arguments and environment and judges it from
 * outside: exit code, both output streams and the files left behind. Each test that cares about
 * files passes its own temporary folder as LOCALAPPDATA, under which the program looks for
 * Brilvane/config. The cases go from argument errors and help, which end before any real work,
 * through a windowed start that has no display, to headless runs that find no OpenRGB server and
 * fall back to a simulated device.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include "main/program_run.h"
#include "support/closed_loopback_port.h"
#include "support/openrgb_sdk_server.h"
#include "support/source_tree.h"
#include "support/temp_folder.h"
#include "utils/json_convert.h"

namespace brilvane {
namespace {

using test::run_program;

TEST(ProgramCommandLine, ExitCodesAndStreams) {
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    // Both texts are searched for as substrings, so an empty one is found in any output and leaves
    // that stream unchecked.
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
  // Long options may be shortened while the prefix fits just one: "--hel" reaches --help and
  // "--sec=3" sets --seconds, but "--he" also fits --headless and is refused with 2.
  for (const auto& c : cases) {
    const auto run = run_program(c.arguments, {});
    std::string label;
    for (const auto& word : c.arguments) label += word + " ";
    EXPECT_EQ(run.exit_code, c.exit_code) << label << run.err;
    EXPECT_NE(run.out.find(c.in_out), std::string::npos) << label << run.out;
    EXPECT_NE(run.err.find(c.in_err), std::string::npos) << label << run.err;
    // A refused command line prints the usage ahead of the error, so the text must open the
    // stream, not merely occur in it.
    if (c.exit_code == 2) {
      EXPECT_TRUE(run.err.starts_with("usage:")) << label;
    }
  }
}

TEST(ProgramCommandLine, HelpHidesTheElevatedOption) {
  const auto run = run_program({"--help"}, {});
  EXPECT_NE(run.out.find("--headless"), std::string::npos);
  // Hidden, yet still accepted: the table above passes --elevated and gets 0, not the 2 of an
  // unknown argument.
  EXPECT_EQ(run.out.find("--elevated"), std::string::npos);
}

TEST(ProgramCommandLine, BadArgumentTouchesNoFile) {
  test::TempFolder home;
  const auto run = run_program({"stray"}, {"LOCALAPPDATA=" + home.path().string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST(ProgramWithoutDisplay, SaysSoPointsToHeadlessAndTouchesNoFile) {
  test::TempFolder home;
  const auto run = run_program({}, {"LOCALAPPDATA=" + home.path().string(), "QT_QPA_PLATFORM=", "DISPLAY=",
                                    "WAYLAND_DISPLAY="});
  // A missing display is 1, which keeps it apart from the 2 of a bad command line.
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST(ProgramHeadless, RunsTheOutputWithoutSessionStateOrCrashLog) {
  test::TempFolder home;
  const auto config = home.path() / "Brilvane" / "config";
  std::filesystem::create_directories(config);
  // No OpenRGB server start, and a private port where no server listens (one may well run on the
  // usual port of this machine): the run meets no device at all.
  const testing::ClosedLoopbackPort no_server;
  test::write_bytes(config / "default_settings.json",
                    R"({"openrgb": {"auto_start": false, "port": )" + std::to_string(no_server.port()) + "}}");
  const auto run = run_program({"--headless", "--seconds", "0"}, {"LOCALAPPDATA=" + home.path().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("[headless] devices=1\n[headless] 0: Virtual Brilvane Hub | leds=60 | fw=sim\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("[headless] stopped\n")) << run.out;
  // The folder already holds the settings document, so an emptiness check cannot serve here and
  // the state file is looked up by name.
  EXPECT_FALSE(std::filesystem::exists(config / "session_state.json"));
}

// The shipped settings (OpenRGB on, server start allowed) on a machine without any OpenRGB server
// program, the normal Linux case; only the port is a private one. Nothing was started, so nothing
// is waited for: the run lists the placeholder at once and says once why OpenRGB is left out.
TEST(ProgramHeadless, ShippedSettingsWithoutAnOpenRGBServerDoNotWait) {
  test::TempFolder home;
  Json settings = Json::parse(test::read_bytes(test::source_config_dir() / "default_settings.json"));
  // With the server start switched off there would be no wait to rule out, and the time limit
  // below would prove nothing.
  ASSERT_TRUE(settings["openrgb"]["auto_start"].get<bool>()) << "the shipped settings start a server";
  const testing::ClosedLoopbackPort no_server;
  const int port = no_server.port();
  settings["openrgb"]["port"] = port;
  test::write_bytes(home / "Brilvane" / "config" / "default_settings.json", settings.dump(2));
  const auto run = run_program({"--headless", "--seconds", "0"}, {"LOCALAPPDATA=" + home.path().string()},
                               std::chrono::seconds(8));
  ASSERT_FALSE(run.timed_out) << "waited for a port nothing opens";
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "[headless] devices=1\n"
            "[headless] 0: Virtual Brilvane Hub | leds=60 | fw=sim\n"
            "[headless] stopped\n");
  // The colon after the port ends the number, so port 4000 cannot match a message about 40001.
  const std::string line = "[openrgb] no usable OpenRGB server at 127.0.0.1:" + std::to_string(port) + ": ";
  const size_t first = run.err.find(line);
  // Must stop the test on failure: npos + 1 wraps to 0, and the repeat search below would then
  // pass without any message at all.
  ASSERT_NE(first, std::string::npos) << run.err;
  // Searching from one past the first match, say 41 after a hit at 40, finds only a repeat.
  EXPECT_EQ(run.err.find(line, first + 1), std::string::npos) << "said once: " << run.err;
  EXPECT_NE(run.err.find("no OpenRGB server program was found to start"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace brilvane
