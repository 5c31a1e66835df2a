// The screen page (mode page 0): the display choice and the fixed full-screen sample mode. The
// capture back-end choice exists only as a hidden widget that holds the capture source the
// settings dialog sets and the settings save writes; it never shows.
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "ui/text/window_defaults.h"
#include "ui/window/main_window.h"

namespace brilvane {

QWidget* MainWindow::_build_screen_page() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(20);
  grid->setVerticalSpacing(12);
  lbl_display = new QLabel;
  display_combo = new QComboBox;
  lbl_sample_mode = new QLabel;
  sample_mode_combo = new QComboBox;
  sample_mode_combo->addItem("full", "full");
  sample_mode_combo->setEnabled(false);
  sample_mode_combo->setFocusPolicy(Qt::NoFocus);
  sample_mode_combo->setToolTip("Full screen sampling is fixed for this version.");
  // Hidden children of the window itself, in no layout: destroyed with the window, never shown.
  lbl_capture_source = new QLabel(this);
  capture_source_combo = new QComboBox(this);
  for (const std::string_view key : CAPTURE_SOURCE_KEYS) {
    const QString source = QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
    capture_source_combo->addItem(source, source);
  }
  grid->addWidget(lbl_display, 0, 0);
  grid->addWidget(display_combo, 0, 1);
  grid->addWidget(lbl_sample_mode, 1, 0);
  grid->addWidget(sample_mode_combo, 1, 1);
  // The two rows stay at the top and the choices at their natural width instead of spreading over
  // the whole page.
  display_combo->setMinimumWidth(280);
  sample_mode_combo->setMinimumWidth(280);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(2, 1);
  lbl_capture_source->hide();
  capture_source_combo->hide();
  return page;
}

}  // namespace brilvane
