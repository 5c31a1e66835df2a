// The settings dialog's language check as the window's operation: every language choice is
// applied to the window in turn, seven key widgets are read after each, and the user's language
// is put back.
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "ui/window/main_window.h"

namespace brilvane {

LanguageCheckHost MainWindow::_language_check_host() {
  return {.language = [this] { return language; },
          .apply_language =
              [this](const std::string& code) {
                language = code;
                _apply_i18n();
              },
          .samples = [this] {
            return I18nSamples{lbl_devices->text(), rb_screen->text(),     rb_music->text(),
                               rb_palette->text(),  rb_scene->text(),      btn_env_check->text(),
                               btn_settings->toolTip()};
          },
          .active_text = [this]() -> const TextTable& { return _active_text(); }};
}

I18nVerdict MainWindow::_collect_i18n_self_check() { return brilvane::_collect_i18n_self_check(_language_check_host()); }

void MainWindow::_run_i18n_self_check() {
  brilvane::_run_i18n_self_check(_language_check_host(), [this](const QString& line) { _log(line); }, *_prompts, this);
}

}  // namespace brilvane
