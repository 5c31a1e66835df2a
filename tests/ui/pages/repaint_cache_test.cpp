// Painting a widget again adds nothing to Qt's pixmap cache: whatever a paint keeps there is found
// again by the next paint of the same widget, so a window that repaints (a page shown at every
// mode switch, the pointer passing over a control) keeps a constant amount of memory. Every
// control of the window, and of its two settings dialogs and the install dialog each on its own
// (with its own sheet alone), is painted hundreds of times with the cache kept small and a marker
// picture in it: only pictures that the repaints add can push the marker out. The same holds for
// what a user repeats: the power button pressed off and on, the settings, the audio settings and
// the install dialog opened again.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QToolButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QPixmapCache>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <tuple>

#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/dialogs/audio_settings_dialog.h"
#include "ui/dialogs/controller_install_dialog.h"
#include "ui/dialogs/install_dialog_rig.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/event_loop.h"
#include "support/simulated_ambient_controller.h"
#include "ui/text/text_catalog.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

constexpr int CACHE_LIMIT_KB = 256;
constexpr int REPAINTS = 400;  // each picture added costs the cache at least 1 KB
constexpr int POWER_PRESSES = 200;      // a new 24 x 24 icon costs the cache 2 KB
constexpr int SETTINGS_OPENINGS = 200;  // a dialog made anew adds a few pictures: its check mark, its arrows
constexpr int INSTALL_OPENINGS = 20;    // its position icons are 70 KB each
const QString MARKER_KEY = QStringLiteral("brilvane-repaint-marker");

// Whether repeating `step` adds pictures to the pixmap cache (its first run may add any).
bool repeating_adds_to_pixmap_cache(const std::function<void()>& step, int repeats = REPAINTS) {
  const int limit = QPixmapCache::cacheLimit();
  QPixmapCache::clear();
  QPixmapCache::setCacheLimit(CACHE_LIMIT_KB);
  step();
  QPixmap marker(16, 16);
  marker.fill(Qt::red);
  QPixmapCache::insert(MARKER_KEY, marker);
  for (int i = 0; i < repeats; ++i) step();
  QPixmap found;
  const bool pushed_out = !QPixmapCache::find(MARKER_KEY, &found);
  QPixmapCache::clear();
  QPixmapCache::setCacheLimit(limit);
  return pushed_out;
}

// Whether painting `widget` again adds pictures to the pixmap cache.
bool repaints_add_to_pixmap_cache(QWidget& widget) {
  return repeating_adds_to_pixmap_cache([&widget] { widget.grab(); });
}

// Checks each control of `top` once per kind (class, name and the class of its parent): the
// widgets without children of their own, and every combo box and spin box (whose popup and
// editor are children of theirs).
void check_controls_of(QWidget& top, const std::string& where, test::ChildChecks& check) {
  std::set<std::string> seen;
  for (QWidget* widget : top.findChildren<QWidget*>()) {
    const bool control = qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget);
    if (!control && !widget->findChildren<QWidget*>().isEmpty()) continue;
    const QWidget* parent = widget->parentWidget();
    const std::string kind = std::string(widget->metaObject()->className()) + " '" +
                             widget->objectName().toStdString() + "' in " + parent->metaObject()->className();
    if (!seen.insert(kind).second) continue;
    check(!repaints_add_to_pixmap_cache(*widget), where + ": repainting a " + kind + " adds to the pixmap cache");
  }
  check(!seen.empty(), where + ": has controls");
}

// Runs `checks` on a test window once it is shown and painted; the number of failed checks.
int on_shown_window(const std::function<void(test::TestWindow& w, test::ChildChecks& check)>& checks,
                    test::WindowSetup setup = {}) {
  test::ChildChecks check;
  test::TestWindow w(std::move(setup));
  w->show();
  test::process_for(300);
  checks(w, check);
  return check.failures();
}

// One opening of a dialog by `press`, as a user makes it: once the dialog is up and `ready` (when
// given), it is painted and cancelled. False when no dialog came up, or it was not ready within 10 s (it is
// cancelled then all the same, so a fault ends the test instead of holding it up).
bool open_paint_and_cancel(const std::function<void()>& press, const std::function<bool(QDialog&)>& ready) {
  bool painted = false;
  QElapsedTimer waited;
  waited.start();
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    painted = !ready || ready(*dialog);
    if (!painted && waited.elapsed() < 10000) return;
    closer.stop();
    dialog->grab();
    dialog->reject();
  });
  closer.start(5);
  press();
  return painted;
}

TEST(RepaintCache, NoControlOfTheWindowOrItsDialogsAddsToThePixmapCacheWhenPaintedAgain) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    return on_shown_window([](test::TestWindow& w, test::ChildChecks& check) {
      MainWindow& window = *w;
      check_controls_of(window, "window", check);  // the hidden mode pages' controls too

      const TextTable& text = I18N().at("en-US");
      SettingsDialog settings(nullptr, text, Json::object(), "id", {});
      AudioSettingsDialog audio(nullptr, text, Json::object());
      test::InstallDialogRig rig;
      ControllerInstallDialog install(*rig.c);
      const std::pair<const char*, QWidget*> dialogs[] = {
          {"settings dialog", &settings}, {"audio settings dialog", &audio}, {"install dialog", &install}};
      for (const auto& [name, dialog] : dialogs) {
        dialog->show();
        test::process_for(100);
        check_controls_of(*dialog, name, check);
        dialog->hide();
      }
    });
  });
}

TEST(RepaintCache, PressingThePowerAndOpeningTheDialogsAgainAddNothingToThePixmapCache) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    return on_shown_window(
        [](test::TestWindow& w, test::ChildChecks& check) {
          MainWindow& window = *w;
          w.made.hid_bus->attach(std::make_shared<SimulatedAmbientController>("/dev/amb"));
          w.controller().discover_devices();
          // Each press runs to its end, the status the controller reports back included.
          bool settled = true;
          check(!repeating_adds_to_pixmap_cache(
                    [&] {
                      const std::string next = window.power_btn->isChecked() ? "stopped" : "running";
                      window.power_btn->click();
                      settled &= test::process_until(10000, [&] {
                        return !window._output_power->busy() && window._controller_status == next;
                      });
                      window.power_btn->grab();
                    },
                    POWER_PRESSES),
                "each press of the power adds to the pixmap cache");
          check(settled, "each press of the power settled");

          // The buttons open their dialogs while the output runs; the install dialog once it holds
          // the strip.
          if (!window.power_btn->isChecked()) window.power_btn->click();
          test::process_until(10000, [&] { return window._controller_status == "running"; });
          window._update_device_cards();
          QAbstractButton* gear = window._device_cards.at("monitor_strip").install_btn;
          check(gear->isEnabled(), "the install gear is enabled");
          const auto install_entered = [](QDialog& dialog) {
            const auto* install = qobject_cast<ControllerInstallDialog*>(&dialog);
            return install != nullptr && install->entered();
          };
          const std::tuple<const char*, std::function<void()>, std::function<bool(QDialog&)>, int> openings[] = {
              {"the settings", [&] { window.btn_settings->click(); }, {}, SETTINGS_OPENINGS},
              {"the audio settings", [&] { window.btn_audio_settings->click(); }, {}, SETTINGS_OPENINGS},
              {"the install dialog", [&] { gear->click(); }, install_entered, INSTALL_OPENINGS},
          };
          for (const auto& [name, press, ready, repeats] : openings) {
            int opened = 0;
            const bool added = repeating_adds_to_pixmap_cache(
                [&] { opened += open_paint_and_cancel(press, ready); }, repeats);
            check(!added, std::string("each opening of ") + name + " adds to the pixmap cache");
            check(opened == repeats + 1, std::string(name) + " opened every time");
          }
        },
        {.steady_clock = true});
  });
}

}  // namespace
}  // namespace brilvane
