// The palette page (mode page 2): the current colour as a swatch and hex text, three tabs (a free
// colour from the hue/saturation field, 120 colour cards, 36 four-colour combinations) in a stack
// of one fixed height, and the preview card. The page wires its own pickers to the palette
// handlers and ends by showing its initial choice and the first preview.
#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/pages/page_geometry.h"
#include "ui/pages/page_parts.h"
#include "ui/text/palette_tables.h"
#include "ui/widgets/color_palette_widget.h"
#include "ui/widgets/palette_swatch_button.h"
#include "ui/widgets/scene_strip_preview.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

// Divides a card's table index into grid row and column: index 31 lands in row 1, column 1, and
// 120 cards fill 4 rows.
inline constexpr int PALETTE_CARD_COLUMNS = 30;

ColorTriple triple_of(Rgb color) { return {color.r, color.g, color.b}; }

// Copies the table into the string-keyed map that palette_stack_heights searches; a tab absent
// from the table gets the fallback height there.
std::map<std::string, int> tab_stack_heights() {
  std::map<std::string, int> heights;
  for (const auto& [tab, height] : PALETTE_TAB_STACK_HEIGHT) heights[std::string(tab)] = height;
  return heights;
}

}  // namespace

// Runs once per window: a second call would append another set of swatches to
// palette_card_buttons. The returned page has no parent until _build_ui adds it to mode_stack.
QWidget* MainWindow::_build_palette_page() {
  const PageWithTopSection sections = make_page_with_top_section(6);
  QWidget* page = sections.page;
  QVBoxLayout* layout = sections.layout;
  // Kept as a member because _sync_mode_preview_anchor later gives it the same height as the top
  // sections of the music and scene pages.
  palette_top_section = sections.top;
  QVBoxLayout* palette_top_layout = sections.top_layout;

  // Colour row.
  auto* row = new QHBoxLayout;
  color_preview = new QFrame;
  color_preview->setObjectName("color_preview");
  color_preview->setFixedSize(28, 28);
  color_value = new QLabel("#FF0000");
  lbl_palette_hint = new QLabel(QString());
  row->addWidget(lbl_palette_hint);
  row->addWidget(color_preview);
  row->addWidget(color_value);
  row->addStretch();
  palette_top_layout->addLayout(row);

  // Tab row: a tab's position in the tab order is its button id and its stack page.
  auto* tab_row = new QHBoxLayout;
  tab_row->setContentsMargins(0, 0, 0, 0);
  tab_row->setSpacing(8);
  palette_tab_group = new QButtonGroup(this);
  for (size_t idx = 0; idx < PALETTE_TAB_ORDER.size(); ++idx) {
    auto* button = new QPushButton(QString());
    button->setObjectName("palette_tab_btn");
    button->setCheckable(true);
    button->setMinimumHeight(30);
    // The explicit id is what idClicked passes to _palette_tab_changed; without one, Qt would
    // assign negative ids that match no stack page.
    palette_tab_group->addButton(button, static_cast<int>(idx));
    palette_tab_buttons.insert(std::string(PALETTE_TAB_ORDER[idx]), button);
    tab_row->addWidget(button);
  }
  tab_row->addStretch();
  palette_top_layout->addLayout(tab_row);

  palette_tab_stack = new QStackedWidget;
  // Fixed vertically, so the stack does not grow with the page; its height is set once the
  // combination rows have been counted.
  palette_tab_stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  palette_top_layout->addWidget(palette_tab_stack, 0);

  // Colour tab.
  auto* color_page = new QWidget;
  auto* color_layout = new QVBoxLayout(color_page);
  color_layout->setContentsMargins(0, 0, 0, 10);
  color_layout->setSpacing(0);
  // The page is only the first parent: adding the widget to color_layout moves it under
  // color_page.
  palette_widget = new ColorPaletteWidget(page);
  palette_widget->setMinimumHeight(126);
  palette_widget->setMaximumHeight(138);
  palette_widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  connect(palette_widget, &ColorPaletteWidget::colorChanged, this,
          [this](ColorTriple rgb) { _guarded("_palette_color_changed", [&] { _palette_color_changed(rgb); }); });
  color_layout->addWidget(palette_widget, 1);
  // Stack indexes follow the order of the addWidget calls (colour, card, combination), so these
  // calls must stay in the order of PALETTE_TAB_ORDER.
  palette_tab_stack->addWidget(color_page);

  // Card tab: 4 rows of 30 swatches, centred.
  auto* card_page = new QWidget;
  auto* card_grid = new QGridLayout(card_page);
  card_grid->setContentsMargins(8, 8, 8, 8);
  card_grid->setHorizontalSpacing(8);
  card_grid->setVerticalSpacing(5);
  card_grid->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  // The initial card choice, shown by _set_palette_card_color_ui at the end of the build.
  _palette_card_color = {255, 0, 0};
  const std::vector<Rgb>& card_colors = PALETTE_CARD_COLORS();
  for (size_t idx = 0; idx < card_colors.size(); ++idx) {
    const ColorTriple color = triple_of(card_colors[idx]);
    auto* swatch = new PaletteSwatchButton({color}, false);
    swatch->setFixedSize(24, 24);
    // The colour is captured by value, since the handler runs long after this loop variable is
    // gone.
    connect(swatch, &QPushButton::clicked, this,
            [this, color](bool) { _guarded("_palette_card_selected", [&] { _palette_card_selected(color); }); });
    card_grid->addWidget(swatch, static_cast<int>(idx) / PALETTE_CARD_COLUMNS,
                         static_cast<int>(idx) % PALETTE_CARD_COLUMNS);
    // Appended in table order, so a button's position here is also its index in the card colour
    // table.
    palette_card_buttons.push_back(swatch);
  }
  palette_tab_stack->addWidget(card_page);

  // Combination tab: the buttons share the page's width.
  auto* combo_page = new QWidget;
  auto* combo_grid = new QGridLayout(combo_page);
  combo_grid->setContentsMargins(0, 0, 0, 0);
  combo_grid->setHorizontalSpacing(6);
  combo_grid->setVerticalSpacing(6);
  const std::vector<PaletteCombination>& combinations = PALETTE_COMBINATIONS();
  // The first combination is the initial choice; the check keeps front() from being called on an
  // empty table.
  _palette_combo_key = combinations.empty() ? std::string() : combinations.front().key;
  for (size_t idx = 0; idx < combinations.size(); ++idx) {
    const PaletteCombination& combination = combinations[idx];
    std::vector<ColorTriple> colors;
    for (const Rgb& color : combination.colors) colors.push_back(triple_of(color));
    auto* button = new PaletteSwatchButton(colors, true);
    button->setMinimumHeight(PALETTE_COMBO_BTN_H);
    button->setMinimumWidth(36);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A combination without a name shows its key as the tooltip.
    button->setToolTip(combination.name.isEmpty() ? QString::fromStdString(combination.key) : combination.name);
    const std::string key = combination.key;
    // The lambda holds its own copy of the key, so a later click depends neither on this loop nor
    // on the table entry.
    connect(button, &QPushButton::clicked, this,
            [this, key](bool) { _guarded("_palette_combo_selected", [&] { _palette_combo_selected(key); }); });
    combo_grid->addWidget(button, static_cast<int>(idx) / PALETTE_COMBO_COLS, static_cast<int>(idx) % PALETTE_COMBO_COLS);
    // Keys have to be unique in the table: insert replaces the value of an existing key, so of two
    // buttons with one key only the later could be found here, though both would sit in the grid.
    palette_combo_buttons.insert(key, button);
  }
  // No column is favoured, so the buttons' own size policies decide how the width is divided.
  for (int column = 0; column < PALETTE_COMBO_COLS; ++column) combo_grid->setColumnStretch(column, 0);

  // The button height and spacing passed here must agree with those of the grid above, because the
  // fixed height computed from them does not adapt to what the grid really needs.
  const PaletteStackHeights heights =
      palette_stack_heights(static_cast<int>(combinations.size()), PALETTE_COMBO_COLS, PALETTE_COMBO_BTN_H,
                            PALETTE_COMBO_SPACING, tab_stack_heights());
  _palette_combo_rows = heights.combo_rows;
  _palette_combo_stack_h = heights.combo_stack_h;
  _palette_stack_fixed_h = heights.stack_fixed_h;
  // One height for all three tabs, the tallest of them, keeps the preview card from moving when
  // the tab changes.
  palette_tab_stack->setFixedHeight(_palette_stack_fixed_h);
  palette_tab_stack->addWidget(combo_page);
  palette_top_layout->addSpacing(10);
  layout->addWidget(palette_top_section, 0);

  // Preview card; its title comes from the first preview update below.
  const PreviewCardParts preview = make_preview_card(QString());
  palette_preview_card = preview.card;
  palette_preview_title = preview.title;
  palette_preview_strip = preview.strip;
  palette_preview_track = preview.track;
  // A hidden widget takes no room in a layout, so this card shows just its title and strip.
  palette_preview_track->hide();
  palette_preview_card->setFixedHeight(132);
  layout->addWidget(palette_preview_card);

  // idClicked reports clicks, not setChecked calls, so checking a tab button from code does not
  // run _palette_tab_changed.
  connect(palette_tab_group, &QButtonGroup::idClicked, this,
          [this](int index) { _guarded("_palette_tab_changed", [&] { _palette_tab_changed(index); }); });
  // These calls come last because the tab buttons, swatches, stack and preview parts now exist and
  // both initial choices are set; the preview is updated after the choices are shown.
  _set_palette_tab_ui("color");
  _set_palette_card_color_ui(_palette_card_color);
  _set_palette_combo_ui(_palette_combo_key);
  _update_palette_preview();
  return page;
}

}  // namespace brilvane
