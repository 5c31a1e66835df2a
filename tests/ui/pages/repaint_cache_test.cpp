// Painting a widget again adds nothing to Qt's pixmap cache: whatever a paint keeps there is found
// again by the next paint of the same widget, so a window that repaints (a page shown at every
// mode switch, the pointer passing over a control) keeps a constant amount of memory. Every
// control of the window, and of its two settings dialogs and the install dialog each on its own
// (with its own sheet alone), is painted hundreds of times with the cache kept small and a marker
// picture in it: only pictures that the repaints add can push the marker out. The same holds for
// what a user repeats: the power button switched off and on, the settings dialog opened again.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPixmapCache>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <set>
#include <string>

#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/dialogs/audio_settings_dialog.h"
#include "ui/dialogs/controller_install_dialog.h"
#include "ui/dialogs/install_dialog_rig.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/event_loop.h"
#include "ui/text/text_catalog.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

constexpr int CACHE_LIMIT_KB = 256;
constexpr int REPAINTS = 400;  // each picture added costs the cache at least 1 KB
constexpr int SETTINGS_OPENINGS = 100;  // a dialog made anew adds a few pictures: its check mark, its arrows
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
int on_shown_window(const std::function<void(MainWindow& window, test::ChildChecks& check)>& checks) {
  test::ChildChecks check;
  test::TestWindow w;
  w->show();
  test::process_for(300);
  checks(*w, check);
  return check.failures();
}

TEST(RepaintCache, NoControlOfTheWindowOrItsDialogsAddsToThePixmapCacheWhenPaintedAgain) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    return on_shown_window([](MainWindow& window, test::ChildChecks& check) {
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

TEST(RepaintCache, SwitchingThePowerAndOpeningTheSettingsAgainAddNothingToThePixmapCache) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    return on_shown_window([](MainWindow& window, test::ChildChecks& check) {
      // The button shows the output's state as the controller reports it; a report is one press.
      bool running = false;
      check(!repeating_adds_to_pixmap_cache([&] {
              running = !running;
              window._on_status_changed(running ? "running" : "stopped");
              window.power_btn->grab();
            }),
            "each switch of the power adds to the pixmap cache");

      // Each opening is painted, then cancelled; the button opens the dialog while the output runs.
      window._on_status_changed("running");
      const auto open_settings = [&window] {
        QTimer::singleShot(0, [] {
          if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->grab();
            dialog->reject();
          }
        });
        window.btn_settings->click();
      };
      check(!repeating_adds_to_pixmap_cache(open_settings, SETTINGS_OPENINGS),
            "each opening of the settings adds to the pixmap cache");
    });
  });
}

}  // namespace
}  // namespace brilvane
