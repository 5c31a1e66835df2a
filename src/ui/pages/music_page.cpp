// The music page (mode page 1): the audio row (source, PC output device, audio settings), the
// sixteen preset buttons in a four-column grid, the three music effect sliders and the preview
// card with its live strip. Signals are connected after the whole window stands; the preset texts
// and effect captions come from the mode selection, every other caption from the language step.
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "ui/pages/page_geometry.h"
#include "ui/pages/page_parts.h"
#include "ui/text/captions.h"
#include "ui/text/music_presets.h"
#include "ui/widgets/scene_strip_preview.h"
#include "ui/widgets/visual_mapped_slider.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

// Sixteen presets in four columns make four rows, which need at least 4 * 34 + 3 * 8 = 160 pixels.
// The frame's fixed height comes from music_preset_grid_height, so a change to these numbers has
// to agree with that function.
inline constexpr int MUSIC_PRESET_COLUMNS = 4;
inline constexpr int MUSIC_PRESET_BUTTON_H = 34;
inline constexpr int MUSIC_PRESET_SPACING = 8;

// The round colour mark of a preset button.
QIcon preset_color_icon(Rgb color) {
  // The 16-pixel circle leaves a margin of one pixel on each side, room for the outer half (0.6)
  // of the 1.2-pixel pen.
  QPixmap pixmap(18, 18);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(QColor(235, 245, 255, 230), 1.2));
  painter.setBrush(QColor(color.r, color.g, color.b, 240));
  painter.drawEllipse(QRectF(1, 1, 16, 16));
  painter.end();
  return QIcon(pixmap);
}

// Describes one effect slider. The limits and the step are in hundredths of the setting, and the
// member pointer lets one loop read a different field of the settings for each row.
struct EffectSliderRow {
  const char* setting_key;
  const char* text_key;
  int minimum;
  int maximum;
  int single_step;
  double MusicEffectSettings::*value;
};

// In the settings' own units the ranges are 0.5 to 3.0, 0.6 to 2.5 and 0.5 to 0.96. The first
// column is also the key under which the caption, value label and slider are registered.
constexpr EffectSliderRow EFFECT_SLIDERS[] = {
    {"music_intensity", "music_effect_strength", 50, 300, 5, &MusicEffectSettings::music_intensity},
    {"music_contrast", "music_effect_contrast", 60, 250, 5, &MusicEffectSettings::music_contrast},
    {"music_decay", "music_effect_decay", 50, 96, 1, &MusicEffectSettings::music_decay},
};

}  // namespace

// Builds the page from top to bottom and keeps the widgets that later steps need in window
// members. It reads the language and the effect settings on the way, so both must be available
// before the call. It appends to music_buttons, so a second call would add a second set of buttons
// to that list.
QWidget* MainWindow::_build_music_page() {
  const PageWithTopSection sections = make_page_with_top_section(6);
  QWidget* content = sections.page;
  content->setObjectName("music_page_content");
  QVBoxLayout* page_layout = sections.layout;
  page_layout->setAlignment(Qt::AlignTop);
  music_top_section = sections.top;
  QVBoxLayout* top_layout = sections.top_layout;

  // Audio row.
  lbl_audio_source = new QLabel;
  audio_source_combo = new QComboBox;
  // The key is stored twice: as the visible text and as the item's data, which stays the same when
  // the text is translated.
  audio_source_combo->addItem("mic", "mic");
  audio_source_combo->addItem("pc", "pc");
  audio_source_combo->setMinimumWidth(160);
  audio_source_combo->setMaximumWidth(220);
  audio_source_combo->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
  audio_source_combo->view()->setMinimumWidth(180);
  lbl_audio_output = new QLabel;
  audio_output_combo = new QComboBox;
  audio_output_combo->setMinimumWidth(360);
  btn_audio_settings = new QPushButton;
  btn_audio_settings->setObjectName("audio_settings_btn");
  btn_audio_settings->setMinimumHeight(30);
  auto* audio_row = new QHBoxLayout;
  audio_row->addWidget(lbl_audio_source);
  audio_row->addWidget(audio_source_combo);
  audio_row->addSpacing(8);
  audio_row->addWidget(lbl_audio_output);
  // The stretch of 1 gives the row's spare width to the output list, whose device names can be
  // long.
  audio_row->addWidget(audio_output_combo, 1);
  audio_row->addWidget(btn_audio_settings);
  audio_row->addStretch(0);
  top_layout->addLayout(audio_row);
  // Set after the button has joined the layout, because making a widget visible while it has no
  // parent would open it as a separate window.
  btn_audio_settings->setVisible(_show_full_audio_tuning);

  lbl_music_presets = new QLabel;
  top_layout->addWidget(lbl_music_presets);

  // Preset grid: a button's id in the group is its row in the preset table.
  music_btn_group = new QButtonGroup(this);
  music_btn_group->setExclusive(true);
  auto* grid_frame = new QFrame;
  grid_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* grid = new QGridLayout(grid_frame);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(MUSIC_PRESET_SPACING);
  grid->setVerticalSpacing(MUSIC_PRESET_SPACING);
  const std::vector<MusicPreset>& presets = MUSIC_PRESETS();
  const std::string lang = _resolved_language();
  for (int i = 0; i < static_cast<int>(presets.size()); ++i) {
    const MusicPreset& preset = presets[static_cast<size_t>(i)];
    auto* button = new QPushButton(_music_preset_button_text(preset, lang));
    button->setObjectName("music_preset_btn");
    button->setCheckable(true);
    button->setIcon(preset_color_icon(preset.icon_rgb));
    button->setIconSize(QSize(16, 16));
    button->setMinimumHeight(MUSIC_PRESET_BUTTON_H);
    button->setCursor(Qt::PointingHandCursor);
    music_btn_group->addButton(button, i);
    music_buttons.push_back(button);
    music_button_map.insert(preset.key, button);
    // Fills row by row: preset 6 goes to row 6 / 4 = 1, column 6 % 4 = 2.
    grid->addWidget(button, i / MUSIC_PRESET_COLUMNS, i % MUSIC_PRESET_COLUMNS);
  }
  // An exclusive group can start with no button checked, so the first preset is checked here; from
  // then on a click moves the check but cannot remove it.
  if (!music_buttons.empty()) music_buttons.front()->setChecked(true);
  grid_frame->setFixedHeight(music_preset_grid_height(static_cast<int>(presets.size())));
  top_layout->addWidget(grid_frame, 0);

  // Effect sliders: the value is the setting times 100.
  music_effect_box = new QFrame;
  music_effect_box->setObjectName("music_effect_box");
  auto* effect_row = new QHBoxLayout(music_effect_box);
  effect_row->setContentsMargins(0, 0, 0, 0);
  effect_row->setSpacing(14);
  // One copy of the settings serves all three sliders.
  const MusicEffectSettings settings = _music_effect_params();
  for (const EffectSliderRow& row : EFFECT_SLIDERS) {
    auto* control = new QWidget(music_effect_box);
    auto* control_layout = new QHBoxLayout(control);
    control_layout->setContentsMargins(0, 0, 0, 0);
    control_layout->setSpacing(6);
    auto* caption = new QLabel;
    // Keeps the text's key on the label itself, so that a caption can be looked up again without
    // this table.
    caption->setProperty("text_key", QString(row.text_key));
    // The value labels are kept for the settings code but never shown: hidden window children.
    auto* value_label = new QLabel(this);
    value_label->hide();
    auto* slider = new VisualMappedSlider(Qt::Horizontal, nullptr, 10, 8, 28);
    // The range has to come before the value: a Qt slider starts with 0 to 99 and would cut a
    // value of 150 down to 99.
    slider->setRange(row.minimum, row.maximum);
    slider->setSingleStep(row.single_step);
    slider->setPageStep(10);
    // Rounded rather than cut off, because 1.15 * 100.0 comes out just below 115 and a plain cast
    // would give 114. A setting outside the row's range ends at the nearer limit.
    slider->setValue(static_cast<int>(std::nearbyint(settings.*row.value * 100.0)));
    slider->setMinimumWidth(120);
    caption->setFixedWidth(96);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    music_effect_labels.insert(row.setting_key, caption);
    music_effect_value_labels.insert(row.setting_key, value_label);
    music_effect_sliders.insert(row.setting_key, slider);
    control_layout->addWidget(caption);
    control_layout->addWidget(slider, 1);
    effect_row->addWidget(control, 1);
  }
  // 34, not 30: the style sheet gives every slider a 34-pixel minimum, which a 30-pixel row cut off.
  music_effect_box->setFixedHeight(34);
  top_layout->addWidget(music_effect_box, 0);
  music_effect_box->setVisible(_show_full_audio_tuning);
  // Called after the loop, when the captions, value labels and sliders are all registered.
  _update_music_effect_labels();
  page_layout->addWidget(music_top_section, 0);

  const PreviewCardParts preview = make_preview_card(QString::fromUtf8("音乐预览"));
  music_preview_card = preview.card;
  music_preview_title = preview.title;
  music_preview_strip = preview.strip;
  music_preview_track = preview.track;
  music_preview_strip->setMinimumHeight(34);
  music_preview_strip->setMaximumHeight(42);
  // Without wrapping, a long text stays on one line and does not ask for more height inside the
  // fixed 132 pixels of the card.
  music_preview_track->setWordWrap(false);
  music_preview_track->setMinimumHeight(18);
  music_preview_card->setFixedHeight(132);
  page_layout->addWidget(music_preview_card);
  return content;
}

}  // namespace brilvane
