// The GUI thread never waits on devices or sound. A heartbeat timer on the GUI thread records the
// largest gap between its ticks while the test drives what a user does: power off and on on the
// music page, the audio source choice, the audio settings, a display change, a device scan.
// Meanwhile another thread holds the device discovery and the output analyser's source state for
// seconds, as a slow OpenRGB server start or a slow stream open do. Any wait for them on the GUI
// thread would show as a gap of that length; the bound is far below it and far above what a
// loaded machine adds to the window's own work, so the test neither misses a wait nor flakes.
// It tests what the GUI thread waits for, not how smooth the window is: the length of the gaps a
// user sees is measured on the real window by a benchmark in bench/.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <thread>

#include "support/audio_analyzer_probe.h"
#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

inline constexpr int HOLD_MS = 4000;       // how long the devices and the sound stay busy
inline constexpr qint64 WAITED_MS = 1500;  // a gap this long means the GUI thread waited for them

// Ticks every few milliseconds on the GUI thread and keeps the largest gap between two ticks.
class Heartbeat {
 public:
  Heartbeat() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      largest_ms_ = std::max(largest_ms_, since_.restart());
    });
    timer_.start(4);
    since_.start();
  }
  qint64 largest_ms() const { return largest_ms_; }

 private:
  QTimer timer_;
  QElapsedTimer since_;
  qint64 largest_ms_ = 0;
};

// Holds the discovery lock and the analyser's source state on a thread of its own until released
// (at the latest after HOLD_MS).
class BusyDevicesAndSound {
 public:
  BusyDevicesAndSound(AppController& controller) {
    thread_ = std::thread([this, &controller] {
      AppControllerTestPeer peer(controller);
      auto discovery = peer.hold_discovery_lock();
      auto sound = AudioAnalyzerProbe::hold_state(*controller.audio_analyzer);
      held_ = true;
      for (int waited = 0; !release_ && waited < HOLD_MS; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held_) std::this_thread::yield();
  }
  ~BusyDevicesAndSound() { release(); }
  void release() {
    release_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> held_ = false;
  std::atomic<bool> release_ = false;
  std::thread thread_;
};

TEST(GuiHeartbeat, NoUserActionWaitsOnDevicesOrSound) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.steady_clock = true});
    MainWindow& m = *w;
    m.show();
    m.power_btn->click();
    test::process_until(10000, [&] { return w.controller().running && !m._output_power->busy(); });
    m.rb_music->click();
    test::process_until(10000, [&] { return !m._device_worker->busy(); });
    check(w.controller().running && m.mode_stack->currentIndex() == 1, "running on the music page");

    Heartbeat heartbeat;
    {
      BusyDevicesAndSound busy(w.controller());
      const auto act = [](const std::function<void()>& action) {
        action();
        test::process_for(60);
      };
      // The restart for a display waits for the sound (the stop) and for a discovery (the start).
      act([&] { m._display_changed(0); });
      // A reopen of the output's analyser on the new source waits for the sound.
      act([&] { m.audio_source_combo->setCurrentIndex(m.audio_source_combo->findData("mic")); });
      act([&] { m.audio_source_combo->setCurrentIndex(m.audio_source_combo->findData("pc")); });
      act([&] { m._accept_audio_capture_settings(m._audio_capture_settings); });  // the audio settings dialog
      act([&] { m.power_btn->click(); });  // off
      act([&] { m.power_btn->click(); });  // on again
      act([&] { m.btn_scan_pc->click(); });  // the scan waits for the discovery
      busy.release();
    }
    test::process_until(20000, [&] {
      return !m._output_power->busy() && !m._device_worker->busy() && !m._sound_worker->busy() && !m._pc_scan_busy;
    });
    test::process_for(100);
    check(heartbeat.largest_ms() < WAITED_MS,
          "the GUI thread waited: a gap of " + std::to_string(heartbeat.largest_ms()) + " ms");
    check(w.controller().running && m.power_btn->isChecked(), "the output ends on, as last pressed");
    check(w.controller().audio_analyzer->source() == "pc", "the last source choice reached the output");
    w->close();
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
