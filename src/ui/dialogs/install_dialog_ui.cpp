// ControllerInstallDialog: the widget tree, its texts and styles, and the two pages of position
// buttons.
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <tuple>

#include "ui/dialogs/controller_install_dialog.h"
#include "ui/dialogs/install_fonts.h"
#include "ui/dialogs/install_positions.h"
#include "ui/dialogs/install_preview_widget.h"
#include "ui/dialogs/position_icon.h"
#include "ui/dialogs/position_icon_geometry.h"
#include "ui/dialogs/position_icon_view.h"
#include "ui/widgets/event_guard.h"

namespace brilvane {
namespace {

// Four of these with three 10-pixel gaps and two 12-pixel grid margins take 4 * 182 + 30 + 24 =
// 782 pixels. The dialog's side margins make that 834, which still fits in MIN_DIALOG_SIDE.
constexpr int POSITION_BUTTON_WIDTH = 182;
constexpr int POSITION_BUTTON_HEIGHT = 138;
// 2 * 138 + 10 + 2 * 12 = 310. The frame's height is fixed to this, so a change to the button
// height or to the grid's margins or spacing must be carried over here.
constexpr int POSITION_PANEL_HEIGHT = 310;  // two button rows with the grid's margins and spacing
constexpr int EDGE_BUTTON_WIDTH = 90;
constexpr int EDGE_BUTTON_HEIGHT = 48;
constexpr int MIN_DIALOG_SIDE = 860;
constexpr int SCROLL_BAR_WIDTH = 10;  // as the style sheet draws it
// Room for the window's title bar and frame when the dialog is fitted to a screen.
constexpr int WINDOW_FRAME_ALLOWANCE = 40;
constexpr int SIDE_MARGIN = 26;
constexpr int MARGIN = 22;
constexpr int SPACING = 16;
constexpr int MODE_ROW_TOP = 8;
constexpr int COMPACT_MARGIN = 10;
constexpr int COMPACT_SPACING = 6;

// The # selectors match the object names set in _build_ui, so renaming a widget there silently
// drops its style. The 10px scroll bar width must stay equal to SCROLL_BAR_WIDTH, which
// fit_to_screen adds to the dialog's width.
const char* const INSTALL_DIALOG_STYLE =
    "QDialog { background: #080d16; }"
    "QLabel { color: #dce7ff; font-size: 14px; }"
    "QLabel#install_direction_prompt { color: #dce7ff; font-size: 16px; font-weight: 700; }"
    "QFrame#position_panel { background: #080d16; border: none; }"
    "QToolButton { background: #121b2a; color: #dce7ff; border: 1px solid #2b3a54; border-radius: 4px;"
    " font-size: 17px; font-weight: 700; }"
    "QToolButton:hover { border-color: #5ea7ff; background: #18253a; }"
    "QToolButton:checked { border: 2px solid #5ea7ff; background: #102642; }"
    "QToolButton:disabled { color: #65748a; border-color: #243044; background: #101722; }"
    "QWidget#install_content { background: #080d16; }"
    "QScrollArea#install_scroll { background: #080d16; border: none; }"
    "QScrollArea#install_scroll QScrollBar:vertical { background: #080d16; width: 10px; margin: 0; }"
    "QScrollArea#install_scroll QScrollBar::handle:vertical { background: #2b3a54; border-radius: 5px; min-height: 40px; }"
    "QScrollArea#install_scroll QScrollBar::handle:vertical:hover { background: #5ea7ff; }"
    "QScrollArea#install_scroll QScrollBar::add-line:vertical, QScrollArea#install_scroll QScrollBar::sub-line:vertical"
    " { height: 0; }"
    "QScrollArea#install_scroll QScrollBar::add-page:vertical, QScrollArea#install_scroll QScrollBar::sub-page:vertical"
    " { background: none; }"
    "QProgressBar#install_busy_indicator { background: #121b2a; border: none; border-radius: 2px; }"
    "QProgressBar#install_busy_indicator::chunk { background: #5ea7ff; border-radius: 2px; }";

}  // namespace

// Looks the key up in _t. The fallback is read as UTF-8, so it may hold text outside ASCII.
QString ControllerInstallDialog::text(const char* key, const char* fallback) const {
  return _t.text(key, QString::fromUtf8(fallback));
}

// Creates the rows from top to bottom, then wraps them in the scroll area, applies the style and
// sizes the window. The order matters: the position pages need position_stack, the event filter
// needs content_scroll by the time a wheel event arrives, and the two sizing calls at the end need
// the finished, styled rows.
void ControllerInstallDialog::_build_ui() {
  // The rows stand in a scroll area: on a screen too short for them (a 768-pixel laptop screen) the
  // dialog fits the screen and scrolls, instead of reaching below it.
  auto* content = new QWidget();
  content->setObjectName(QStringLiteral("install_content"));
  auto* root = new QVBoxLayout(content);
  root_layout_ = root;

  title_label = new QLabel(text("install_title_three", "Light Strip Three Sides"));
  title_label->setAlignment(Qt::AlignCenter);
  title_label->setFixedHeight(64);
  title_label->setAutoFillBackground(true);
  title_label->setStyleSheet(QStringLiteral("font-size:34px; font-weight:700; color:#f4f8ff; background:#080d16;"));
  version_label = new QLabel(QString());
  version_label->setStyleSheet(QStringLiteral("color:#9fb0c9; font-size:13px;"));
  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(12);
  // Equal stretches on both sides centre the title in the width the version label leaves, so a
  // longer version text moves the title to the left.
  header->addStretch(1);
  header->addWidget(title_label);
  header->addStretch(1);
  header->addWidget(version_label);
  root->addLayout(header);

  preview = new InstallPreviewWidget();
  preview->set_front_view_note(text("install_front_view_note", "Viewed from the front"));
  preview->set_install_position_label(text("install_position_label", "Install position"));
  preview->set_help_lines({text("install_help_1", "1. Set three/four sides"),
                           text("install_help_2", "2. Select the actual strip mounting position"),
                           text("install_help_3", "3. Adjust LED counts so each edge color matches the real strip")});
  for (QSpinBox* spin : {preview->h_spin, preview->v_spin}) {
    // Fires for changes made by code as well as by the user. _schedule_auto_save ignores those
    // made while _loading_info is set or before _entered, and those that leave the layout as last
    // saved.
    connect(spin, &QSpinBox::valueChanged, this,
            [this](int) { run_guarded("install count change", [this] { _schedule_auto_save(); }); });
    spin->setFocusPolicy(Qt::StrongFocus);  // the wheel alone gives it no focus
    spin->installEventFilter(this);
  }
  root->addWidget(preview);

  auto* mode_row = new QHBoxLayout();
  mode_row_ = mode_row;
  mode_row->addStretch(1);
  for (const auto& [edge, key, fallback] : {std::tuple{3, "install_edge_three", "Three sides"},
                                            std::tuple{4, "install_edge_four", "Four sides"}}) {
    auto* button = new QToolButton();
    button->setText(text(key, fallback));
    button->setCheckable(true);
    button->setFixedSize(EDGE_BUTTON_WIDTH, EDGE_BUTTON_HEIGHT);
    // A click on the button already checked would uncheck it. _set_edge therefore sets the checked
    // state of both buttons again, with their signals blocked, so exactly one stays checked.
    connect(button, &QToolButton::clicked, this,
            [this, edge = edge](bool) { run_guarded("install edge choice", [&] { _set_edge(edge); }); });
    _edge_buttons[edge] = button;
    mode_row->addWidget(button);
  }
  root->addLayout(mode_row);

  direction_label = new QLabel(text("install_direction_prompt", "Select the light strip installation direction"));
  direction_label->setObjectName(QStringLiteral("install_direction_prompt"));
  direction_label->setAlignment(Qt::AlignCenter);
  direction_label->setFixedHeight(28);
  auto* direction_row = new QHBoxLayout();
  direction_row->setContentsMargins(0, 2, 0, 0);
  direction_row->addStretch(1);
  direction_row->addWidget(direction_label);
  direction_row->addStretch(1);
  root->addLayout(direction_row);

  position_frame = new QFrame();
  position_frame->setObjectName(QStringLiteral("position_panel"));
  position_frame->setFixedHeight(POSITION_PANEL_HEIGHT);
  auto* position_layout = new QVBoxLayout(position_frame);
  position_layout->setContentsMargins(0, 0, 0, 0);
  position_layout->setSpacing(0);
  position_stack = new QStackedWidget();
  position_layout->addWidget(position_stack);
  // Must follow the creation of position_stack, which receives the pages. The stack shows the
  // first page added, the one for four sides, until _rebuild_position_buttons picks the page of
  // the current edge count.
  _build_position_pages();
  root->addWidget(position_frame);

  status_label = new QLabel(QString());
  status_label->setObjectName(QStringLiteral("install_status_label"));
  status_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  status_label->setFixedHeight(32);
  status_label->setFont(install_text_font(10, QFont::Normal));
  status_label->setStyleSheet(
      QStringLiteral("QLabel#install_status_label { color:#6aaaff; background: transparent; padding: 0 2px; }"));
  status_label->setWordWrap(false);
  busy_indicator = new QProgressBar();
  busy_indicator->setObjectName(QStringLiteral("install_busy_indicator"));
  busy_indicator->setRange(0, 0);  // no known end: the bar runs to and fro
  busy_indicator->setTextVisible(false);
  busy_indicator->setFixedSize(140, 6);
  // Shown only by set_busy(true) while a layout write runs. Hidden, it takes no room in the row,
  // and the status label gets the whole width.
  busy_indicator->hide();
  auto* status_row = new QHBoxLayout();
  status_row->setContentsMargins(0, 0, 0, 0);
  status_row->addWidget(status_label, 1);
  status_row->addWidget(busy_indicator, 0, Qt::AlignVCenter);
  root->addLayout(status_row);

  content_scroll = new QScrollArea();
  content_scroll->setObjectName(QStringLiteral("install_scroll"));
  content_scroll->setFrameShape(QFrame::NoFrame);
  // Lets the content grow with the viewport. Without it the rows would keep their own size and
  // leave bare space in a larger window.
  content_scroll->setWidgetResizable(true);
  content_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the width always fits
  // The content has no parent until here; the scroll area now owns it, and with it the widgets
  // placed in its layouts.
  content_scroll->setWidget(content);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(content_scroll);

  // Must come before widen_edge_buttons: the sheet's 17px bold font decides how wide the button
  // words are. That in turn comes before fit_to_screen, which measures the finished rows.
  setStyleSheet(QString::fromLatin1(INSTALL_DIALOG_STYLE));
  widen_edge_buttons();
  fit_to_screen();
}

// Sends the wheel to the scroll bar when the pointer is over a count box without focus. Returning
// true keeps the event from the box; otherwise scrolling the dialog would change an LED count and
// start an auto-save. A box that has focus still steps with the wheel.
bool ControllerInstallDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel && (watched == preview->h_spin || watched == preview->v_spin) &&
      !static_cast<QWidget*>(watched)->hasFocus()) {
    QCoreApplication::sendEvent(content_scroll->verticalScrollBar(), event);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void ControllerInstallDialog::widen_edge_buttons() {
  // A long word ("Четыре", "Quattro") widens both buttons alike rather than losing its ends.
  int width = EDGE_BUTTON_WIDTH;
  // Polishing applies the style sheet before the first show; without it the hint would be measured
  // in the default font. The fixed size set earlier does not limit sizeHint, so hints of 84 and
  // 112 give both buttons 112 pixels, while two short words keep 90.
  for (const auto& [edge, button] : _edge_buttons) {
    button->ensurePolished();
    width = std::max(width, button->sizeHint().width());
  }
  for (const auto& [edge, button] : _edge_buttons) button->setFixedWidth(width);
}

// Can run again for a later opening: margins, spacing and sizes are all set anew from the
// constants and the present screen. Needs root_layout_ and mode_row_ from _build_ui.
void ControllerInstallDialog::fit_to_screen() {
  QVBoxLayout& root = *root_layout_;
  const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  // The available area already leaves out taskbars and docks. With no screen at all the room is
  // unlimited, so neither the compact spacing nor the scroll bar width applies.
  const int room = screen != nullptr ? screen->availableGeometry().height() - WINDOW_FRAME_ALLOWANCE : INT_MAX;
  // The usual spacing first: the screen of this opening may be taller than the last one's.
  root.setContentsMargins(SIDE_MARGIN, MARGIN, SIDE_MARGIN, MARGIN);
  root.setSpacing(SPACING);
  mode_row_->setContentsMargins(0, MODE_ROW_TOP, 0, 0);
  // The compact values win back 82 pixels: 24 from the top and bottom margins, 50 from the five
  // gaps between the six rows and 8 above the edge buttons. What still does not fit is scrolled.
  if (root.sizeHint().height() > room) {
    root.setContentsMargins(SIDE_MARGIN, COMPACT_MARGIN, SIDE_MARGIN, COMPACT_MARGIN);
    root.setSpacing(COMPACT_SPACING);
    mode_row_->setContentsMargins(0, 0, 0, 0);
  }
  // Left to itself, a window opens no taller than two thirds of the screen: it opens at its rows'
  // whole height where the screen holds them, else at the screen's height with a scroll bar.
  const QSize rows = root.sizeHint().expandedTo(root.minimumSize());
  // A vertical bar takes its width from the viewport, and the horizontal bar is switched off, so
  // without this addition the right edge of the rows would be cut.
  const int scroll_bar = rows.height() > room ? SCROLL_BAR_WIDTH : 0;
  const int width = std::max(MIN_DIALOG_SIDE, rows.width() + scroll_bar);
  // With 728 pixels of room the minimum height is 728; with 1040 it is 860. The floor of 1 keeps
  // the minimum positive on a tiny screen. Expanding the size below to this minimum opens rows of
  // 700 pixels at 860 when the room allows it.
  setMinimumSize(width, std::max(1, std::min(MIN_DIALOG_SIDE, room)));
  resize(QSize(width, std::min(rows.height(), room)).expandedTo(minimumSize()));
}

// Fills the maps that the selection code searches: pages by edge count, buttons and icon views by
// position value. One map serves both pages because the values in POSITION_ITEMS are unique.
void ControllerInstallDialog::_build_position_pages() {
  for (const int edge : {4, 3}) {
    auto* page = new QWidget();
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // Eight positions in four columns make two rows, and the two three-sided ones make a single
    // row. The sixth button of the four-sided page, i = 5, lands in row 1, column 1.
    const int columns = edge >= 4 ? 4 : 2;
    int i = 0;
    for (const InstallPositionItem& item : POSITION_ITEMS) {
      if (item.edge_count != edge) continue;
      auto* button = new QToolButton();
      button->setCheckable(true);
      button->setToolTip(QString::fromUtf8(item.label));
      const QString front_text = text("install_front_label", "Front");
      button->setIcon(position_button_icon(item.edge_count, item.value, front_text));
      button->setIconSize(QSize(POSITION_ICON_WIDTH, POSITION_ICON_HEIGHT));
      button->setFixedSize(POSITION_BUTTON_WIDTH, POSITION_BUTTON_HEIGHT);
      // The animation runs in a view over the icon, so a frame does not repaint the styled button.
      _position_icon_views[item.value] =
          new PositionIconView(item.edge_count, item.value, front_text, _icon_phase, button);
      // As with the edge buttons, _set_position restores the checked states after the click, so
      // choosing the checked position again leaves it checked.
      connect(button, &QToolButton::clicked, this, [this, value = item.value](bool) {
        run_guarded("install position choice", [&] { _set_position(value); });
      });
      _position_buttons[item.value] = button;
      grid->addWidget(button, i / columns, i % columns);
      ++i;
    }
    // The stretch goes to the empty column after the last button and to the empty row 2, so spare
    // room collects there and the buttons stay together at the top left.
    grid->setColumnStretch(columns, 1);
    grid->setRowStretch(2, 1);
    _position_pages[edge] = page;
    _position_grids[edge] = grid;
    position_stack->addWidget(page);
  }
}

}  // namespace brilvane
