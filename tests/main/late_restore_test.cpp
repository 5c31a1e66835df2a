// The window after a minimised start, restored by a window manager that maps it first and reports
// it no longer iconic only later (held up between the two steps): the show that comes with the
// mapping finds the window still iconic and leaves its geometry alone, and the pass after it has
// run by the time the report comes; the fit is owed to the restore all the same. The window
// manager is the test's own (icewm reports the state before it maps), on an X server of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "main/gui_probe_client.h"
#include "main/program_run.h"
#include "main/window_keys.h"
#include "support/eventually.h"
#include "support/hand_driven_window_manager.h"
#include "support/private_x_server.h"
#include "support/required_service.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/x11_client.h"

namespace brilvane {
namespace {

using namespace std::chrono_literals;

constexpr int SCREEN_WIDTH = 1366;
constexpr int SCREEN_HEIGHT = 768;

// The window lies wholly on the screen (the window manager draws no frame).
bool on_screen(const testing::X11Client& x, xcb_window_t window) {
  const std::vector<int> area = x.root_geometry(window);
  return area.size() == 4 && area[0] >= 0 && area[1] >= 0 && area[0] + area[2] <= SCREEN_WIDTH &&
         area[1] + area[3] <= SCREEN_HEIGHT;
}

TEST(ProgramRestoredLate, AWindowMappedBeforeItsRestoreIsReportedIsFittedOnceItIs) {
  BRILVANE_NEEDS_SERVICE(!testing::PrivateXServer::missing_program().empty() || !std::filesystem::exists(test::XDOTOOL),
                         "needs Xvfb and xdotool (scripts/setup.sh installs them)");
  const testing::PrivateXServer server(SCREEN_WIDTH, SCREEN_HEIGHT);
  ASSERT_EQ(server.unavailable(), "");
  testing::HandDrivenWindowManager manager(server.display());
  ASSERT_EQ(manager.unavailable(), "");
  test::ScopedEnv display;
  display.set("DISPLAY", server.display());
  const testing::X11Client x(server.display());
  ASSERT_TRUE(x.connected());

  test::TempFolder home;
  test::TempFolder runtime;
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
  test::write_bytes(home / "Brilvane" / "config" / "default_settings.json",
                    R"({"language": "en-US", "openrgb": {"auto_start": false, "port": 9},)"
                    R"( "ui": {"start_minimized": true, "close_to_minimize": true, "debug_console": false}})");
  test::GuiProbeClient probe((runtime / "probe").string());
  ASSERT_TRUE(probe.made());
  test::RunningProgram program({},
                               {"LOCALAPPDATA=" + home.path().string(), "XDG_RUNTIME_DIR=" + runtime.path().string(),
                                "QT_QPA_PLATFORM=xcb", "BRILVANE_GUI_PROBE=" + probe.fifo(),
                                "BRILVANE_CONTROLLER_STATE=" + (runtime / "controller_state").string(),
                                "QUORVALE_ENV_CHECK_DELAY_MS=600000"},
                               BRILVANE_SIMULATED_CONTROLLER_PROGRAM);
  ASSERT_TRUE(program.started());
  const xcb_window_t window = test::managed_window(program.pid(), x, test::MAIN_WINDOW_TITLE);
  ASSERT_NE(window, static_cast<xcb_window_t>(XCB_NONE)) << "no main window";
  ASSERT_TRUE(probe.ask("settled").starts_with("settled gap_ms")) << "the window's start did not settle";
  ASSERT_EQ(x.wm_state(window), test::ICONIC_STATE) << "the window started shown";

  // Mapped where the window manager kept it, partly below the screen, still reported iconic.
  manager.map_keeping_iconic(window, 0, SCREEN_HEIGHT / 2);
  ASSERT_TRUE(probe.ask("exposed").starts_with("exposed gap_ms")) << "the mapped window was never exposed";
  ASSERT_FALSE(on_screen(x, window)) << "the window needs no fit: the test shows nothing";

  manager.report_normal(window);
  EXPECT_TRUE(test::eventually([&] { return on_screen(x, window); }, 30s)) << "the restored window was not fitted";

  program.send_signal(SIGTERM);
  const test::ProgramRun run = program.wait(30s);
  ASSERT_FALSE(run.timed_out) << "the program did not end";
  EXPECT_EQ(run.exit_code, 143) << run.err;
}

}  // namespace
}  // namespace brilvane
