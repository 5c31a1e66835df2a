// The spine of the window's widget tree: the left device panel, the right control panel with the
// device cards, the settings button and the mode buttons, and the four mode pages in a scroll area
// that never scrolls. The other builders fill its slots; the control row, the status bar and the
// debug console end the build, and the style sheet is set last. Captions stay empty here: the
// language step fills them right after the build. Every initial state is set before any signal is
// connected, so no handler runs during the build.
#include <QBoxLayout>
#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

#include "ui/dialogs/dialog_style.h"
#include "ui/pages/style_sheet.h"
#include "ui/widgets/no_wheel_scroll_area.h"
#include "ui/window/main_window.h"
#include "utils/build_info.h"

namespace brilvane {
namespace {

QLabel* empty_label() { return new QLabel; }

QPushButton* scan_button() {
  auto* button = new QPushButton;
  button->setObjectName("scan_btn");
  button->setFixedHeight(28);
  return button;
}

// A list's caption and its button: the button keeps its text's width, the caption takes the rest
// and wraps onto a second line where a language's words need it.
QHBoxLayout* header_layout(QLabel* caption, QWidget* button) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  caption->setWordWrap(true);
  caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(caption, 1);
  row->addWidget(button, 0, Qt::AlignVCenter);
  return row;
}

}  // namespace

void MainWindow::_build_ui() {
  resize(1320, 820);
  setMinimumSize(1280, 760);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* content = new QHBoxLayout;
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(0);

  // Left device panel.
  left_panel = new QFrame;
  left_panel->setFixedWidth(360);
  left_layout = new QVBoxLayout(left_panel);
  left_layout->setContentsMargins(20, 22, 20, 16);
  left_layout->setSpacing(6);
  brand_logo_wrap = new QFrame;
  brand_logo_wrap->setObjectName("brand_logo_wrap");
  auto* brand_logo_layout = new QVBoxLayout(brand_logo_wrap);
  brand_logo_layout->setContentsMargins(8, 4, 8, 8);
  brand_logo_layout->setSpacing(0);
  brand_logo_label = new QLabel(QString::fromUtf8(APP_NAME.data(), static_cast<qsizetype>(APP_NAME.size())));
  brand_logo_label->setObjectName("brand_logo_label");
  brand_logo_label->setAlignment(Qt::AlignCenter);
  brand_logo_label->setFixedHeight(92);
  brand_logo_layout->addWidget(brand_logo_label);

  lbl_devices = empty_label();
  lbl_pc_devices = empty_label();
  btn_scan_pc = scan_button();
  pc_list = new QListWidget;
  lbl_wireless_discovered = empty_label();
  btn_scan_wireless_discovered = scan_button();
  btn_scan_wireless_discovered->setEnabled(false);
  wireless_discovered_list = new QListWidget;
  lbl_wireless_added = empty_label();
  wireless_added_list = new QListWidget;
  btn_control_all = new QPushButton;
  btn_control_all->setObjectName("control_all_btn");
  btn_control_all->setCheckable(true);
  btn_control_all->setChecked(_ui_control_all_default);
  for (QListWidget* list : {pc_list, wireless_discovered_list, wireless_added_list})
    list->setSelectionMode(QAbstractItemView::MultiSelection);

  left_layout->addWidget(brand_logo_wrap);
  left_layout->addSpacing(8);
  left_layout->addWidget(lbl_devices);
  left_layout->addLayout(header_layout(lbl_pc_devices, btn_scan_pc));
  left_layout->addWidget(pc_list, 3);
  left_layout->addLayout(header_layout(lbl_wireless_discovered, btn_scan_wireless_discovered));
  left_layout->addWidget(wireless_discovered_list, 2);
  left_layout->addWidget(lbl_wireless_added);
  left_layout->addWidget(wireless_added_list, 2);
  left_layout->addWidget(btn_control_all);
  // The wireless widgets stay hidden (and keep no space) for the window's life.
  for (QWidget* hidden : std::initializer_list<QWidget*>{lbl_wireless_discovered, btn_scan_wireless_discovered,
                                                          wireless_discovered_list, lbl_wireless_added,
                                                          wireless_added_list})
    hidden->hide();

  // Right control panel: device cards and settings, mode buttons, mode pages.
  right_panel = new QFrame;
  right_panel->setMinimumWidth(860);
  right_layout = new QVBoxLayout(right_panel);
  right_layout->setContentsMargins(16, 8, 16, 8);
  right_layout->setSpacing(8);
  btn_settings = new QPushButton(QString::fromUtf8("\u26ed"));
  btn_settings->setObjectName("settings_btn");
  btn_settings->setFixedSize(44, 44);

  auto* header_row = new QHBoxLayout;
  header_row->setContentsMargins(0, 0, 0, 0);
  header_row->setSpacing(12);
  auto* device_cards = new QHBoxLayout;
  device_cards->setSpacing(12);
  device_cards->addWidget(_create_device_card("monitor_strip", "monitor_strip", "device_monitor_strip", true), 1);
  device_cards->addWidget(_create_device_card("desk_ambient", "desk_ambient", "device_desk_ambient"), 1);
  device_cards->addWidget(_create_device_card("pc_peripheral", "pc_peripheral", "device_pc_peripheral", true), 1);
  device_cards->addWidget(_create_device_card("wireless_sub", "wireless_sub", "device_wireless_sub", true), 1);
  header_row->addLayout(device_cards, 1);
  header_row->addWidget(btn_settings, 0, Qt::AlignTop);
  right_layout->addLayout(header_row);

  mode_group = new QButtonGroup(this);
  mode_row = new QHBoxLayout;
  rb_screen = _make_mode_radio("screen");
  rb_music = _make_mode_radio("music");
  rb_palette = _make_mode_radio("palette");
  rb_scene = _make_mode_radio("scene");
  for (QToolButton* button : {rb_screen, rb_music, rb_palette, rb_scene}) {
    mode_group->addButton(button);
    mode_row->addWidget(button);
  }
  mode_row->addStretch();
  rb_screen->setChecked(true);
  right_layout->addLayout(mode_row);

  mode_stack = new QStackedWidget;
  mode_stack->setMinimumWidth(760);
  mode_stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  mode_stack->addWidget(_build_screen_page());
  mode_stack->addWidget(_build_music_page());
  mode_stack->addWidget(_build_palette_page());
  mode_stack->addWidget(_build_scene_page());

  mode_scroll = new NoWheelScrollArea;
  mode_scroll->setObjectName("mode_scroll");
  mode_scroll->setWidgetResizable(true);
  mode_scroll->setFrameShape(QFrame::NoFrame);
  mode_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mode_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mode_scroll->setWidget(mode_stack);
  // The pages never scroll: the bar is held at the top whatever the content's height.
  QScrollBar* vertical = mode_scroll->verticalScrollBar();
  vertical->setEnabled(false);
  vertical->setValue(0);
  connect(vertical, &QScrollBar::rangeChanged, this, [this](int, int) { mode_scroll->verticalScrollBar()->setValue(0); });
  right_layout->addWidget(mode_scroll, 1);

  right_layout->addLayout(_build_control_row());
  content->addWidget(left_panel);
  content->addWidget(right_panel, 1);
  outer->addLayout(content, 1);
  outer->addWidget(_build_status_bar());
  _build_debug_console();
  setStyleSheet(QString::fromLatin1(APPLICATION_STYLE_SHEET) + check_mark_rules() + combo_arrow_rules());
}

}  // namespace brilvane
