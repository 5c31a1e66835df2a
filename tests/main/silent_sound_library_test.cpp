// The window's controls while the sound library waits for good (its client configuration a FIFO
// that no program writes): in music mode, with the window's list of audio outputs and the
// output's audio open both waiting on the FIFO, the power switches the strip off and on, the
// four modes reach it and a scan ends. The window says that the sound server does not answer, in
// the language of its settings, and once the library answers it takes in the list it gives.
#include <gtest/gtest.h>

#include <string>

#include "main/gui_probe_client.h"
#include "main/runtime_logs.h"
#include "main/sound_library_on_a_fifo.h"
#include "main/window_keys.h"
#include "support/eventually.h"

namespace brilvane {
namespace {

using namespace std::chrono_literals;

class SilentSoundLibrary : public test::SoundLibraryOnAFifo {
 protected:
  // The mode the strip was last told: its first field (0 screen, 2 palette, 3 scene).
  std::string strip_mode() const {
    const std::string mode = controller("mode");
    return mode.substr(0, mode.find(','));
  }
};

TEST_F(SilentSoundLibrary, PowerTheModesAndAScanWorkAndTheWindowSaysTheServerDoesNotAnswer) {
  struct Case {
    const char* language;
    const char* not_answering;  // the text table's words
  };
  for (const Case& test : {Case{"en-US", "The sound server does not answer"},
                           Case{"de-DE", "Der Soundserver antwortet nicht"}}) {
    SCOPED_TRACE(test.language);
    if (std::string(test.language) != "en-US") {
      fs::remove_all(config / "runtime_logs");
      if (!fs::is_fifo(client_conf)) {
        fs::remove(client_conf);
        ASSERT_EQ(::mkfifo(client_conf.c_str(), 0600), 0);
      }
      write_language(test.language);
    }
    fs::remove(state);
    const fs::path probe_fifo = runtime / ("probe-" + std::string(test.language));
    test::GuiProbeClient probe(probe_fifo.string());
    ASSERT_TRUE(probe.made());
    ASSERT_EQ(::chown(probe_fifo.c_str(), user.uid, user.gid), 0);
    const auto program = start(/*as_the_user=*/true, {"BRILVANE_GUI_PROBE=" + probe.fifo()});
    ASSERT_TRUE(program->started());
    ASSERT_FALSE(test::wait_for_window(program->pid(), test::MAIN_WINDOW_TITLE, 60s).empty()) << "no main window";
    ASSERT_TRUE(test::eventually([&] { return controller("power") == "on"; }, 30s)) << "the output did not start";
    ASSERT_TRUE(test::eventually([&] { return test::threads_waiting_on_a_fifo(program->pid()) > 0; }, 60s, 50ms))
        << "the sound library never opened its configuration";
    EXPECT_TRUE(test::eventually(
        [&] { return test::runtime_logs_text(config).find(test.not_answering) != std::string::npos; }, 30s))
        << "the window did not say that the sound server does not answer";

    // Each waits for the state it brings about; none comes while the controls wait behind the library.
    EXPECT_NE(probe.ask("power_off"), "power_off failed");
    EXPECT_TRUE(test::eventually([&] { return controller("power") == "off"; }, 20s)) << "the strip stayed on";
    EXPECT_NE(probe.ask("power_on"), "power_on failed");
    EXPECT_TRUE(test::eventually([&] { return controller("power") == "on"; }, 20s)) << "the strip stayed off";
    for (const auto& [mode, told] : {std::pair{"palette", "2"}, {"scene", "3"}, {"screen", "0"}}) {
      EXPECT_NE(probe.ask(std::string("mode_") + mode), std::string("mode_") + mode + " failed");
      EXPECT_TRUE(test::eventually([&, told = told] { return strip_mode() == told; }, 20s))
          << mode << " did not reach the strip";
    }
    EXPECT_NE(probe.ask("scan"), "scan failed");
    EXPECT_EQ(controller("power"), "on");

    // The library answers late: the window takes in its list, and tells the kept output it lacks.
    release_fifo();
    EXPECT_TRUE(
        test::eventually([&] { return test::runtime_logs_text(config).find(test::OUTPUTS_READ) != std::string::npos; },
                         30s))
        << "the list the library gave late was not taken in";
    program->send_signal(SIGTERM);
    const test::ProgramRun run = program->wait(20s);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 143) << run.err;
  }
}

}  // namespace
}  // namespace brilvane
