// The whole windowed start with a stand-in main window, in a child process of its own.
#include "ui/startup/gui_startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QThread>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>

#include "app/startup/session_files.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "ui/modes/serial_worker.h"
#include "ui/startup/single_instance.h"
#include "ui/text/text_catalog.h"
#include "utils/left_to_process_end.h"

namespace brilvane {
namespace {

class StandInWindow : public StartupWindow {
 public:
  QWidget window;
  QPushButton power;
  std::vector<std::string> debug;
  HotkeyConfigCallback callback;
  StandInWindow() { power.setCheckable(true); }
  QWidget& widget() override { return window; }
  QAbstractButton& power_button() override { return power; }
  void set_tray_mode_enabled(bool) override {}
  void handle_global_hotkey_action(const std::string&) override {}
  void set_hotkey_config_callback(HotkeyConfigCallback c) override { callback = std::move(c); }
  HotkeyConfig get_hotkey_config() override { return {true, {{"toggle_power", "Ctrl+Alt+P"}}}; }
  void append_debug_line(const std::string& line) override {
    debug.push_back(line);
    splash_at_hotkeys = splash_visible();
  }
  // Whether a splash (a frameless top-level window) still shows when the hot-key step reports,
  // the first moment a start-up box could open.
  bool splash_at_hotkeys = true;
  static bool splash_visible() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && top->windowFlags().testFlag(Qt::FramelessWindowHint)) return true;
    return false;
  }
  void log(const std::string&) override {}
  const TextTable& _active_text() const override { return I18N().at("en-US"); }
  void set_hotkey_outcome(const HotkeyOutcome&) override {}
  void warn_hotkey_failures(const HotkeyOutcome&) override {}
  std::vector<std::string> warned_hotkey_failures() override { return {}; }
  void set_warned_hotkey_failures(const std::vector<std::string>&) override {}
};

int start_with(const MainWindowFactory& factory) {
  int argc = 1;
  char name[] = "brilvane";
  char* argv[] = {name, nullptr};
  return run_gui_startup(argc, argv, factory);
}

// Runs `action` once, when the start's event loop proper runs (the start processes events itself
// before that) and `ready` holds, or 5 s after the loop started when it never does.
void once_in_the_event_loop(std::function<void()> action, std::function<bool()> ready = [] { return true; }) {
  auto* poll = new QTimer(qApp);
  auto polls_in_loop = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, qApp,
                   [poll, polls_in_loop, action = std::move(action), ready = std::move(ready)] {
    if (QThread::currentThread()->loopLevel() == 0) return;
    if (!ready() && ++*polls_in_loop < 1000) return;
    poll->stop();
    action();
  });
  poll->start(5);
}

// Exit code 0 when the start showed the window, ended the splash before the hot-key step (whose
// box would otherwise open under it), wired the hot-key callback, reported the hot-keys of the
// offscreen session as unavailable, ran the event loop and marked a clean exit.
int run_start_that_quits_at_once() {
  bool window_ready = false;
  const MainWindowFactory factory = [&window_ready]() -> std::unique_ptr<StartupWindow> {
    auto window = std::make_unique<StandInWindow>();
    StandInWindow* seen = window.get();
    // The hot-key step runs first thing in the event loop, where the tray's menu can end the run.
    once_in_the_event_loop(
        [seen, &window_ready] {
          window_ready = seen->window.isVisible() && !seen->splash_at_hotkeys && seen->callback != nullptr &&
                         !seen->debug.empty() &&
                         seen->debug.front().starts_with("[hotkey] global hotkeys unavailable");
          QCoreApplication::quit();
        },
        [seen] { return !seen->debug.empty(); });
    return window;
  };
  const int result = start_with(factory);
  const Json state = _read_json(_session_state_path());
  return result == 0 && window_ready && state.value("clean_exit", false) ? 0 : 1;
}

// Exit code 0 when a failing window construction reached the caller, left a crash log and marked
// the session as crashed, so the next start offers recovery.
int run_start_whose_window_fails() {
  const MainWindowFactory factory = []() -> std::unique_ptr<StartupWindow> {
    throw std::runtime_error("window construction failed");
  };
  try {
    start_with(factory);
    return 1;
  } catch (const std::runtime_error&) {
  }
  const Json state = _read_json(_session_state_path());
  const bool crash_log = std::filesystem::exists(state.value("crash_file", std::string()));
  return state.value("crashed", false) && !state.value("clean_exit", true) &&
                 state.value("error", std::string()) == "window construction failed" && crash_log
             ? 0
             : 1;
}

enum class SignalMoment { while_the_window_is_built, in_the_event_loop };

// Exit code 0 when `signal_number` ended the run like the tray's exit entry: the start returned
// 128 + the signal, the window was closed (not hidden to the tray) before the quit handlers ran,
// the session was marked clean and the single-instance socket is gone. A signal that came before
// the event loop also skips the hot-key step, whose warning would be a box of the start.
int run_start_ended_by(int signal_number, SignalMoment moment) {
  bool hidden_at_quit = false;
  bool hotkey_step_ran = false;
  const MainWindowFactory factory = [&]() -> std::unique_ptr<StartupWindow> {
    auto window = std::make_unique<StandInWindow>();
    StandInWindow* seen = window.get();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [seen, &hidden_at_quit, &hotkey_step_ran] {
      hidden_at_quit = !seen->window.isVisible();
      hotkey_step_ran = !seen->debug.empty();
    });
    if (moment == SignalMoment::while_the_window_is_built) std::raise(signal_number);
    else once_in_the_event_loop([signal_number] { std::raise(signal_number); });
    return window;
  };
  const int result = start_with(factory);
  const Json state = _read_json(_session_state_path());
  const bool socket_left = std::filesystem::exists(singleton_socket_path(APP_SINGLETON_NAME).toStdString());
  if (result != 128 + signal_number) return 1;
  if (!hidden_at_quit) return 2;
  if (!state.value("clean_exit", false) || state.value("crashed", true)) return 3;
  if (socket_left) return 4;
  return moment == SignalMoment::while_the_window_is_built && hotkey_step_ran ? 5 : 0;
}

// What a window's job held in a library call shares with the test: the call waits until the test
// lets it return; the window tells when it goes.
struct HeldCall {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  bool returned = false;
  bool window_gone = false;
  bool window_gone_at_return = false;
  int read_from_the_window = 0;
};

// A window whose worker's job is inside a library call that does not return in the quit's bound
// (the sound library opening a FIFO). The quit leaves the job to the process' end; once its call
// returns, the job goes on with the window's members, as a job goes on with the window and its
// controller.
class WindowWithHeldWork : public StandInWindow {
 public:
  explicit WindowWithHeldWork(std::shared_ptr<HeldCall> held)
      : held_(std::move(held)), worker_(&window, [](const char*, const SerialWorker::ResultStep& step) { step(); }) {
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &window,
                     [this] { worker_.finish(std::chrono::steady_clock::now() + std::chrono::milliseconds(200)); });
  }
  ~WindowWithHeldWork() override {
    std::lock_guard lock(held_->mutex);
    held_->window_gone = true;
  }
  void post_held_call() {
    worker_.post("held in a library call", [this, held = held_]() -> SerialWorker::ResultStep {
      std::unique_lock lock(held->mutex);
      held->entered = true;
      held->changed.notify_all();
      held->changed.wait(lock, [&] { return held->released; });
      held->window_gone_at_return = held->window_gone;
      held->read_from_the_window = devices_found_;  // as a job reads on in the window and its controller
      held->returned = true;
      held->changed.notify_all();
      return {};
    });
  }

 private:
  int devices_found_ = 3;
  std::shared_ptr<HeldCall> held_;
  SerialWorker worker_;
};

// Exit code 0 when a quit that left the window's work to the process' end kept the window for it:
// the start ended, and the job, let go after that, found the window still there.
int run_start_that_leaves_work_at_the_quit() {
  const auto held = std::make_shared<HeldCall>();
  const int left_before = work_left_to_process_end();
  const MainWindowFactory factory = [held]() -> std::unique_ptr<StartupWindow> {
    auto window = std::make_unique<WindowWithHeldWork>(held);
    window->post_held_call();
    once_in_the_event_loop([] { QCoreApplication::quit(); },
                           [held] {
                             std::lock_guard lock(held->mutex);
                             return held->entered;
                           });
    return window;
  };
  if (start_with(factory) != 0) return 1;
  if (work_left_to_process_end() != left_before + 1) return 2;
  std::unique_lock lock(held->mutex);
  held->released = true;
  held->changed.notify_all();
  if (!held->changed.wait_for(lock, std::chrono::seconds(20), [&] { return held->returned; })) return 3;
  if (held->window_gone_at_return) return 4;
  return held->read_from_the_window == 3 ? 0 : 5;
}

class GuiStartup : public ::testing::Test {
 protected:
  test::TempFolder home;
  test::TempFolder runtime;
  test::ScopedEnv env;
  void SetUp() override {
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    env.set("LOCALAPPDATA", home.path().string())
        .set("XDG_RUNTIME_DIR", runtime.path().string())
        .set("QT_QPA_PLATFORM", "offscreen");
  }
};

TEST_F(GuiStartup, WindowFailureIsRecordedAsACrash) {
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application";
  EXPECT_EXIT(std::exit(run_start_whose_window_fails()), ::testing::ExitedWithCode(0), "");
}

TEST_F(GuiStartup, TerminationInTheEventLoopQuitsLikeTheTrayWith143) {
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application";
  EXPECT_EXIT(std::exit(run_start_ended_by(SIGTERM, SignalMoment::in_the_event_loop)), ::testing::ExitedWithCode(0),
              "");
}

// Ctrl+C in the terminal that started the window.
TEST_F(GuiStartup, InterruptInTheEventLoopQuitsLikeTheTrayWith130) {
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application";
  EXPECT_EXIT(std::exit(run_start_ended_by(SIGINT, SignalMoment::in_the_event_loop)), ::testing::ExitedWithCode(0),
              "");
}

TEST_F(GuiStartup, HangUpBeforeTheEventLoopQuitsOnceItRuns) {
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application";
  EXPECT_EXIT(std::exit(run_start_ended_by(SIGHUP, SignalMoment::while_the_window_is_built)),
              ::testing::ExitedWithCode(0), "");
}

// A job still inside a library call at the quit may return later and reach the window and its
// controller: they are kept until the process ends.
TEST_F(GuiStartup, WorkLeftAtTheQuitStillFindsTheWindowWhenItsCallReturns) {
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application";
  EXPECT_EXIT(std::exit(run_start_that_leaves_work_at_the_quit()), ::testing::ExitedWithCode(0), "");
}

TEST_F(GuiStartup, RunsToTheEventLoopAndQuitsCleanly) {
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application";
  EXPECT_EXIT(std::exit(run_start_that_quits_at_once()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brilvane
