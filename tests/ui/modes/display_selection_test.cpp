// The screen page's capture choices in a window: the display list filled once with the remembered
// or primary display and saved at once, each later choice saved, a save that fails logged without
// stopping the fill, the sample mode held at full-screen sampling, the capture-source rows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/modes/display_choice.h"
#include "support/app_controller_peer.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

std::vector<std::string> combo_texts(const QComboBox& combo) {
  std::vector<std::string> texts;
  for (int row = 0; row < combo.count(); ++row) texts.push_back(combo.itemText(row).toStdString());
  return texts;
}

bool debug_logged(const MainWindow& m, const QString& part) {
  for (const QString& line : m._support_logs->debug_lines())
    if (line.contains(part)) return true;
  return false;
}

TEST(DisplaySelection, FillSavesTheChoiceAndEachUserChoiceIsSaved) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    // A section of another type holds no choice: the fill replaces it.
    test::TestWindow w({.settings = {{"capture", "display 2"}}});
    MainWindow& m = *w;
    test::process_until(5000, [&w] { return w.count("_refresh_displays") == 1; });
    std::vector<std::string> labels = w.controller().list_displays();
    if (labels.empty()) labels = {NO_DISPLAY_LABEL};
    check(combo_texts(*m.display_combo) == labels, "one row per display");
    check(m.display_combo->currentIndex() == preferred_display_index(labels, Json::object()),
          "the primary display, else the first");
    const Json saved = w.saved_settings()["capture"];
    check(saved.is_object() && saved["display_index"] == m.display_combo->currentIndex() &&
              saved["display_label"] == m.display_combo->currentText().toStdString(),
          "the fill saved index and label");
    check(w.count("_display_changed") == 0, "the fill is no user choice");

    m.display_combo->addItem("[9] Extra | 800x600");
    m.display_combo->setCurrentIndex(m.display_combo->count() - 1);
    const Json chosen = w.saved_settings()["capture"];
    check(w.count("_display_changed") == 1 && chosen["display_index"] == m.display_combo->count() - 1 &&
              chosen["display_label"] == "[9] Extra | 800x600",
          "a choice is saved at once");

    check(m.capture_source_combo->itemData(1) == "dxgi" && m.capture_source_combo->itemText(1) == "Fast - X11 SHM",
          "stored keys, X11 back-end names");
    m._sample_mode_changed(3);
    check(m.sample_mode_combo->currentIndex() == 0, "sample mode stays full");
    return check.failures();
  });
}

TEST(DisplaySelection, AFailedSaveIsLoggedAndTheChoiceKeptForTheNextSave) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    test::process_until(5000, [&w] { return w.count("_refresh_displays") == 1; });
    // A folder in the file's place: every save fails (once no earlier save is still being written).
    m._finish_settings_saves();
    std::filesystem::remove(w.settings_path);
    std::filesystem::create_directories(w.settings_path / "in the way");
    m.display_combo->addItem("[9] Extra | 800x600");
    m.display_combo->setCurrentIndex(m.display_combo->count() - 1);
    m._finish_settings_saves();
    check(debug_logged(m, "[settings] save failed"), "the failure logged");
    check(!debug_logged(m, "[ui] _display_changed"), "the handler ended normally");
    check(m._settings_data["capture"]["display_label"] == "[9] Extra | 800x600", "kept in the live document");
    m._refresh_displays();  // the fill goes on to the device cards
    check(m.display_combo->currentIndex() >= 0, "filled again");
    return check.failures();
  });
}

// A display chosen while the output runs restarts it; the restart's discovery (nothing routed, so
// the start discovers first) waits here on a held lock, and the window's choice returns at once.
TEST(DisplaySelection, AChoiceWhileTheOutputRunsRestartsItWithoutBlockingTheWindow) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.steady_clock = true});
    MainWindow& m = *w;
    m.power_btn->click();
    test::process_until(10000, [&] { return w.controller().running && !m._output_power->busy(); });
    check(w.controller().running && w.controller().start_needs_discovery(), "running with nothing routed");

    AppControllerTestPeer peer(w.controller());
    std::atomic<bool> held = false;
    std::atomic<bool> release = false;
    std::thread holder([&] {
      auto discovery = peer.hold_discovery_lock();
      held = true;
      // Released by the test, or at the latest after 10 s when the choice blocked the GUI thread.
      for (int waited = 0; !release && waited < 10000; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held) std::this_thread::yield();
    QElapsedTimer timer;
    timer.start();
    m._display_changed(1);
    const qint64 took_ms = timer.elapsed();
    release = true;
    holder.join();
    check(took_ms < 5000, "the choice returned without waiting for the discovery: " + std::to_string(took_ms) + " ms");
    check(w.controller().screen_sampler->display_index() == 1, "the sampler has the new display");
    test::process_until(10000, [&] { return !m._output_power->busy() && !m._device_worker->busy(); });
    test::process_for(50);
    check(w.controller().running && m.power_btn->isChecked() && m._controller_status == "running",
          "running again on the new display");
    w->close();
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
