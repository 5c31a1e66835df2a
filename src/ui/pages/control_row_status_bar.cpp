// The end of the window's build: the control row under the mode pages (power button, brightness
// caption and slider), the status bar along the bottom (log line, five tool buttons, summary line)
// and the debug console, a tool window owned by the main window that closing only hides.
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ui/widgets/visual_mapped_slider.h"
#include "ui/window/main_window.h"

namespace brilvane {

QGridLayout* MainWindow::_build_control_row() {
  auto* common = new QGridLayout;
  common->setHorizontalSpacing(16);
  common->setVerticalSpacing(10);
  power_btn = new QPushButton(QString());
  power_btn->setObjectName("power_btn");
  power_btn->setCheckable(true);
  power_btn->setFixedSize(56, 56);
  power_btn->setIcon(_power_icon());
  power_btn->setIconSize(QSize(24, 24));
  lbl_brightness = new QLabel;
  brightness_slider = new VisualMappedSlider(Qt::Horizontal);
  brightness_slider->setRange(1, 100);
  brightness_slider->setValue(brightness_slider->maximum());
  common->addWidget(power_btn, 0, 0, 1, 1);
  common->addWidget(lbl_brightness, 0, 1);
  common->addWidget(brightness_slider, 0, 2);
  return common;
}

QFrame* MainWindow::_build_status_bar() {
  status_bar = new QFrame;
  status_bar->setObjectName("status_bar");
  status_bar->setFixedHeight(36);
  auto* status_layout = new QHBoxLayout(status_bar);
  status_layout->setContentsMargins(8, 3, 8, 3);
  status_layout->setSpacing(5);
  status_log = new QLabel(QString());
  status_log->setObjectName("status_log");
  btn_env_check = new QPushButton(QString());
  btn_env_repair = new QPushButton(QString());
  btn_auto_diag = new QPushButton(QString());
  btn_check_update = new QPushButton(QString());
  btn_debug_toggle = new QPushButton(QString());
  status_summary = new QLabel(QString());
  status_summary->setObjectName("status_summary");
  status_summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The summary and the buttons keep their texts' whole widths, whatever state they show; the
  // scrolling log line, which only ever shows a moving part of its text, takes what is left and is
  // the first to give up room.
  status_log->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status_log->setMinimumWidth(0);
  status_summary->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  status_layout->addWidget(status_log, 1);
  for (QPushButton* button : {btn_env_check, btn_env_repair, btn_auto_diag, btn_check_update, btn_debug_toggle})
    status_layout->addWidget(button);
  status_layout->addWidget(status_summary);
  return status_bar;
}

void MainWindow::_build_debug_console() {
  debug_panel = new QDialog(this, Qt::Tool);
  debug_panel->setObjectName("debug_panel_overlay");
  debug_panel->setWindowTitle("Debug Console");
  debug_panel->resize(920, 220);
  debug_panel->setMinimumSize(720, 180);
  auto* debug_layout = new QVBoxLayout(debug_panel);
  debug_layout->setContentsMargins(8, 6, 8, 6);
  debug_text = new QTextEdit;
  debug_text->setReadOnly(true);
  debug_text->setLineWrapMode(QTextEdit::NoWrap);
  debug_layout->addWidget(debug_text);
  connect(debug_panel, &QDialog::finished, this,
          [this](int result) { _guarded("_on_debug_panel_closed", [&] { _on_debug_panel_closed(result); }); });
  debug_panel->setAttribute(Qt::WA_DeleteOnClose, false);
  debug_panel->setAttribute(Qt::WA_StyledBackground, true);
  // The console's widgets live as long as the window; the destructor clears them.
  _debug_console->set_widgets({this, debug_panel, debug_text, btn_debug_toggle, status_bar});
  // Shown with the window, by its first show.
  _layout_debug_panel();
}

}  // namespace brilvane
