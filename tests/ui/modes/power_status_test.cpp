// The power button, the status the controller reports back and the hardware button: switching on
// waits for a discovery off the GUI thread, a switch-off before it starts nothing, requests made
// meanwhile join the one start, and button events from other threads are handled queued.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMetaObject>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/widgets/scene_strip_preview.h"
#include "ui/widgets/visual_mapped_slider.h"
#include "ui/modes/preview_frames.h"
#include "ui/modes/serial_worker.h"
#include "ui/modes/window_log_lines.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

// True once the event loop has run a zero-delay timer: the GUI thread is not blocked.
bool event_loop_runs() {
  bool ticked = false;
  QTimer::singleShot(0, [&ticked] { ticked = true; });
  test::process_until(5000, [&ticked] { return ticked; });
  return ticked;
}

// Whether the button's picture holds the running state's green disc.
bool shows_green_disc(QPushButton& button) {
  const QImage picture = button.grab().toImage();
  int green = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      green += c.green() > 150 && c.red() < 100 && c.blue() < 120;
    }
  return green > 50;
}

TEST(PowerButton, SwitchingOnWaitsForTheDiscoveryWithoutBlockingTheWindow) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.steady_clock = true});
    MainWindow& m = *w;
    AppControllerTestPeer peer(w.controller());
    check(w.controller().start_needs_discovery(), "nothing routed yet");
    std::unique_lock discovery = peer.hold_discovery_lock();
    m.power_btn->click();
    check(m.power_btn->isChecked() && !w.controller().running, "the click returns before the start");
    m._start_output();  // the automatic start of a mode joins the pending one
    check(event_loop_runs() && m._output_power->pending() && !w.controller().running, "window runs on meanwhile");
    discovery.unlock();
    // The status reaches the window queued, after the start's own step.
    test::process_until(10000, [&] { return w.controller().running && m._controller_status == "running"; });
    check(w.controller().running && test::logged(m, "Power ON"), "started once the discovery ended");
    check(m.btn_settings->isEnabled() && m._controller_status == "running", "unlocked by the status");
    check(w.count("start output") == 1, "one start for both requests");

    m.power_btn->click();
    check(event_loop_runs() && test::logged(m, "Power OFF") && !m.btn_settings->isEnabled(), "off at once");
    test::process_until(10000, [&] { return !w.controller().running && !m._output_power->busy(); });
    check(!w.controller().running, "stopped on the worker");
    check(test::all_black(*m.palette_preview_strip) && test::all_black(*m.music_preview_strip), "previews black");
    w->close();
    return check.failures();
  });
}

// An OpenRGB server that accepts and never answers: the scan's OpenRGB discovery waits for it, but
// neither the output's start nor its stop waits for that discovery (the stop cuts it short, so it
// may end as soon as the stop does).
TEST(PowerButton, ASilentOpenRGBServerHoldsUpNeitherTheStartNorTheStop) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    testing::OpenRGBSdkServer silent({});
    silent.answer_nothing();
    test::TestWindow w({.steady_clock = true, .openrgb_port = silent.port()});
    MainWindow& m = *w;
    m._scan_pc_devices_clicked();
    m.power_btn->click();
    test::process_until(10000, [&] { return w.controller().running.load(); });
    // The scan's summary is logged once its OpenRGB discovery has ended.
    const auto scan_ended = [&m] {
      const auto lines = m._support_logs->logs();
      return std::any_of(lines.begin(), lines.end(), [](const QString& line) { return line.contains("] Scanned "); });
    };
    check(w.controller().running && !scan_ended(), "started while the OpenRGB discovery still waits");
    m.power_btn->click();
    test::process_until(10000, [&] { return !w.controller().running && !m._output_power->busy(); });
    check(!w.controller().running, "stopped while the OpenRGB discovery waited");
    test::process_until(20000, [&] { return !m._device_scan_running; });
    check(!m._device_scan_running && m.pc_list->count() == 0, "the scan ends with no OpenRGB device");
    w->close();
    return check.failures();
  });
}

// Switching on with nothing found yet discovers the HID devices only, with no scan before it: the
// start asks no OpenRGB server (the output's own search lists its devices later), here one that
// never answers.
TEST(PowerButton, TheFirstStartAsksNoOpenRGBServer) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    testing::OpenRGBSdkServer silent({});
    silent.answer_nothing();
    // Neither the start-up scan nor the environment check comes before the start.
    test::TestWindow w({.env = {{"BRILVANE_STARTUP_SCAN_DELAY_MS", "600000"}, {"BRILVANE_ENV_CHECK_DELAY_MS", "600000"}},
                        .steady_clock = true,
                        .openrgb_port = silent.port()});
    MainWindow& m = *w;
    check(w.controller().start_needs_discovery(), "nothing found yet");
    m.power_btn->click();
    test::process_until(10000, [&] { return w.controller().running.load(); });
    check(w.controller().running && silent.received().empty(), "the start waited for the OpenRGB server");
    m.power_btn->click();
    test::process_until(10000, [&] { return !w.controller().running && !m._output_power->busy(); });
    check(!w.controller().running, "stopped");
    w->close();
    return check.failures();
  });
}

TEST(PowerButton, SwitchingOffBeforeThePendingStartStartsNothing) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.steady_clock = true});
    MainWindow& m = *w;
    AppControllerTestPeer peer(w.controller());
    std::unique_lock discovery = peer.hold_discovery_lock();
    m.power_btn->click();
    m.power_btn->click();
    check(!m.power_btn->isChecked() && test::logged(m, "Power OFF") && !m._output_power->pending(), "withdrawn");
    discovery.unlock();
    test::process_until(10000, [&m] { return !m._device_worker->busy(); });
    test::process_for(50);
    check(!m._device_worker->busy() && !w.controller().running && !test::logged(m, "Power ON"), "never started");
    check(!m.power_btn->isChecked() && !m.btn_settings->isEnabled(), "still off and locked");
    return check.failures();
  });
}

// Jobs for the window's device worker that force one order the threads may take. `hold` keeps the
// worker busy until `release`, as a scan or an environment check under way does. `catch_up` lets
// the worker go on only once the GUI thread has run every result step delivered before: a start
// then runs on the GUI thread before the worker takes the next job. Waits end after 10 s at most.
class WorkerOrder {
 public:
  explicit WorkerOrder(MainWindow& window) : window_(window) {}
  ~WorkerOrder() { release(); }
  void hold() {
    window_._device_worker->post("held by the test", [released = released_]() -> SerialWorker::ResultStep {
      wait_for(*released);
      return {};
    });
  }
  void release() { *released_ = true; }
  void catch_up() {
    window_._device_worker->post("caught up by the test", [window = &window_]() -> SerialWorker::ResultStep {
      // Queued behind every step the worker delivered before this job.
      auto reached = std::make_shared<std::atomic<bool>>(false);
      QMetaObject::invokeMethod(window, [reached] { *reached = true; }, Qt::QueuedConnection);
      wait_for(*reached);
      return {};
    });
  }

 private:
  static void wait_for(const std::atomic<bool>& flag) {
    for (int waited = 0; !flag && waited < 10000; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  MainWindow& window_;
  std::shared_ptr<std::atomic<bool>> released_ = std::make_shared<std::atomic<bool>>(false);
};

// Presses with no event processing between them, while the worker is busy: the work of each press
// queues behind it, the reports of the earlier presses arrive after the later ones, and each result
// reaches the GUI thread before the worker goes on. The output ends as the last press asked.
TEST(PowerButton, TheLastOfQuickPressesWins) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    struct Case {
      const char* name;
      bool running_before;
      int presses;
    };
    for (const Case& c : {Case{"off then on", true, 2}, Case{"on then off", false, 2},
                          Case{"on, off, on", false, 3}, Case{"off, on, off", true, 3},
                          Case{"off, on, off, on", true, 4}, Case{"on, off, on, off", false, 4}}) {
      test::TestWindow w({.steady_clock = true});
      MainWindow& m = *w;
      if (c.running_before) {
        m.power_btn->click();
        test::process_until(10000, [&] { return w.controller().running && !m._output_power->busy(); });
        test::process_for(20);
      }
      WorkerOrder order(m);
      order.hold();
      for (int i = 0; i < c.presses; ++i) {
        m.power_btn->click();
        order.catch_up();
      }
      order.release();
      const bool wanted = c.running_before != (c.presses % 2 == 1);
      test::process_until(10000, [&] { return !m._output_power->busy() && !m._device_worker->busy(); });
      test::process_for(100);  // any report still queued arrives
      check(w.controller().running == wanted, std::string(c.name) + ": the output follows the last press");
      check(m.power_btn->isChecked() == wanted && m.btn_settings->isEnabled() == wanted,
            std::string(c.name) + ": the button and the lock show it");
      w->close();
    }
    return check.failures();
  });
}

TEST(PowerButton, CloseDuringAPendingStartEndsWithTheOutputOff) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.steady_clock = true});
    AppControllerTestPeer peer(w.controller());
    // The discovery waits until the shutdown has begun.
    std::atomic<bool> held = false;
    std::thread holder([&] {
      auto discovery = peer.hold_discovery_lock();
      held = true;
      while (!w->_device_work_interrupted->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held) std::this_thread::yield();
    w->power_btn->click();
    w->close();  // waits for the discovery, then stops for good
    holder.join();
    test::process_for(100);
    check(!w.controller().running, "no start after the shutdown");
    return check.failures();
  });
}

TEST(ControllerStatus, AnyTextButRunningShowsTheOutputOff) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    w.entries.clear();
    m._on_status_changed("running");
    check(m.power_btn->isChecked() && m.btn_settings->isEnabled() && m.mode_stack->isEnabled(), "running: unlocked");
    check(shows_green_disc(*m.power_btn), "running: the button shows the green disc");
    check(w.count("_power_toggled") == 0 && !w.controller().running, "the status never toggles the power");
    m._on_status_changed("paused");
    check(m._controller_status == "paused" && !m.power_btn->isChecked() && !m.btn_settings->isEnabled(),
          "other text: off and locked");
    check(m.power_btn->isEnabled(), "the power button is never locked");
    check(!shows_green_disc(*m.power_btn), "other text: the grey disc");
    check(test::all_black(*m.scene_preview_strip) && test::all_black(*m.palette_preview_strip) &&
              test::all_black(*m.music_preview_strip),
          "previews black");
    return check.failures();
  });
}

TEST(ControllerButton, EventsReachTheWindowQueuedFromAnyThread) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.steady_clock = true});
    MainWindow& m = *w;
    auto callback = w.controller().on_button_event.get();
    check(callback != nullptr, "installed");
    // Inside a command transaction on another thread: the control lock is held while reporting.
    AppControllerTestPeer peer(w.controller());
    std::thread transaction([&] {
      auto control = peer.hold_control_lock();
      (*callback)(ButtonEvent{1, 1, "ambient_hid"});
      (*callback)(ButtonEvent{2, 1, "ambient_hid"});
    });
    transaction.join();
    check(!m.power_btn->isChecked() && w.count("_on_controller_button_reported") == 0, "nothing inside the report");
    test::process_until(10000, [&] { return w.controller().running.load(); });
    check(w.controller().running && test::logged(m, "Controller button: toggle power"), "button 1 switched on");
    check(w.count("_on_controller_button_reported") == 2, "both events handled");
    // From the GUI thread itself the event is queued as well.
    (*callback)(ButtonEvent{1, 1, "ambient_hid"});
    check(w.controller().running, "not handled inside the call");
    test::process_until(5000, [&] { return !w.controller().running.load(); });
    check(!w.controller().running && !m.power_btn->isChecked(), "button 1 switched off, queued");
    w->close();
    return check.failures();
  });
}

TEST(PowerIcon, DiscColourFollowsTheStateAndTheSymbolIsLight) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    const auto pixel = [](bool active, int x, int y) {
      const QIcon::State state = active ? QIcon::On : QIcon::Off;
      return MainWindow::_power_icon().pixmap(24, 24, QIcon::Normal, state).toImage().pixelColor(x, y);
    };
    const auto green = [](const QColor& c) { return c.green() > 150 && c.red() < 100 && c.blue() < 120; };
    const auto grey = [](const QColor& c) {
      return c.green() < 150 && std::abs(c.red() - c.green()) < 20 && std::abs(c.green() - c.blue()) < 20;
    };
    const auto light = [](const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
    check(green(pixel(true, 12, 20)), "running: green disc");
    check(grey(pixel(false, 12, 20)), "off: grey disc");
    check(pixel(true, 0, 0).alpha() == 0, "transparent outside the disc");
    check(light(pixel(true, 12, 17)), "the ring's lower half is light");
    check(green(pixel(true, 9, 5)), "the ring's gap at the top");
    check(light(pixel(true, 12, 7)), "the stroke through the gap");
    return check.failures();
  });
}

TEST(Brightness, SliderValueReachesTheControllerAsAFraction) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    check(m.brightness_slider->value() == 100 && w.controller().scene_manager->brightness() == 1.0, "starts full");
    m.brightness_slider->setValue(1);
    check(std::abs(w.controller().scene_manager->brightness() - 0.01) < 1e-9, "1 gives 0.01");
    m.brightness_slider->setValue(37);
    check(std::abs(w.controller().scene_manager->brightness() - 0.37) < 1e-9, "37 gives 0.37");
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
