// The four large mode buttons: a picture above the caption, checkable, in one exclusive group
// (made by the spine). The mode selection learns a button's mode from its `mode_key` property;
// the raw key stands as the caption until the language step replaces it.
#include <QToolButton>

#include "ui/pages/mode_icons.h"
#include "ui/window/main_window.h"
#include "utils/path_utils.h"

namespace brilvane {

QToolButton* MainWindow::_make_mode_radio(const std::string& mode_key) {
  const QString key = QString::fromStdString(mode_key);
  auto* button = new QToolButton;
  button->setObjectName("mode_btn");
  button->setProperty("mode_key", key);
  button->setCheckable(true);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setIcon(_mode_radio_icon(key, app_base_dir() / "assets"));
  button->setIconSize(QSize(72, 72));
  button->setMinimumSize(112, 118);
  button->setMaximumHeight(118);
  button->setText(key);
  return button;
}

}  // namespace brilvane
