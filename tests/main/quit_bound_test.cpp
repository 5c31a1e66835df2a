// The quit of the real program when the sound library waits for good: the user's client
// configuration of the sound library is a FIFO that no program writes, which the library opens
// on the window's sound worker and for the music mode's audio open, and waits there. A termination
// signal still ends the program: the lights go off, the settings are kept, the run is recorded as
// ended normally and standard error names what was left to the process' end. As the user whose
// HOME it is, and as root with that HOME (sudo -E), where the library reads a configuration of the
// run's own instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/startup/session_files.h"
#include "main/runtime_logs.h"
#include "main/sound_library_on_a_fifo.h"
#include "main/window_keys.h"
#include "support/eventually.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::OUTPUTS_READ;
using test::threads_waiting_on_a_fifo;

class QuitBound : public test::SoundLibraryOnAFifo {};

TEST_F(QuitBound, ATerminationEndsTheProgramWhileTheSoundLibraryWaitsOnAFifo) {
  for (const bool as_the_user : {true, false}) {
    SCOPED_TRACE(as_the_user ? "as the user" : "as root in the user's HOME");
    if (!as_the_user && ::geteuid() != 0) continue;
    fs::remove_all(runtime / "controller_state");
    const auto program = start(as_the_user);
    ASSERT_TRUE(program->started());
    ASSERT_FALSE(test::wait_for_window(program->pid(), test::MAIN_WINDOW_TITLE, 60s).empty()) << "no main window";
    ASSERT_TRUE(test::eventually([&] { return controller("power") == "on"; }, 30s)) << "the output did not start";
    // The sound library has read its configuration: it waits on the FIFO (the window's sound
    // worker, the audio open), or it read a configuration of the run's own and listed the server's outputs.
    ASSERT_TRUE(test::eventually(
        [&] {
          return threads_waiting_on_a_fifo(program->pid()) > 0 ||
                 test::runtime_logs_text(config).find(OUTPUTS_READ) != std::string::npos;
        },
        60s, 50ms))
        << "the sound library was never asked";

    program->send_signal(SIGTERM);
    const test::ProgramRun run = program->wait(20s);
    ASSERT_FALSE(run.timed_out) << "the quit waited for the sound library";
    EXPECT_EQ(run.exit_code, 143) << run.err;
    EXPECT_EQ(controller("power"), "off") << "the lights stayed on";
    EXPECT_TRUE(_read_json(config / "session_state.json").value("clean_exit", false));
    EXPECT_EQ(_read_json(config / "default_settings.json")["ui"].value("main_mode", ""), "music");
    if (as_the_user) {
      EXPECT_NE(run.err.find("did not return in time; left to the process' end"), std::string::npos) << run.err;
    }
  }
}

}  // namespace
}  // namespace brilvane
