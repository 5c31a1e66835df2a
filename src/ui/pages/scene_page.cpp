// The scene page (mode page 3): five option lists (scene mode, style, palette, speed, intensity)
// and the preview card; a sixth list, the scene group, is built, filled and kept selected but never
// shown. The page shows the default scene choice when it is built. Also the preview alignment: the
// music, palette and scene pages stack a top section above their preview cards, and the three top
// sections share one height so the cards start at the same place on every page.
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/pages/page_parts.h"
#include "ui/text/captions.h"
#include "ui/text/scene_tables.h"
#include "ui/widgets/scene_strip_preview.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

void fill_scene_options(QComboBox* combo, const std::vector<SceneOption>& options) {
  for (const SceneOption& option : options) combo->addItem(option.name, QString::fromStdString(option.key));
}

}  // namespace

QWidget* MainWindow::_build_scene_page() {
  const PageWithTopSection sections = make_page_with_top_section(8);
  QWidget* page = sections.page;
  QVBoxLayout* page_layout = sections.layout;
  scene_top_section = sections.top;
  QVBoxLayout* top_layout = sections.top_layout;
  // 120, not 82: at the style sheet's 16-pixel font 82 pixels cut "Scene Mode" and most captions of
  // the other languages short.
  _scene_label_width = 120;
  _scene_combo_width = 280;

  // The scene group choice: hidden children of the window, in no layout.
  lbl_scene_presets = new QLabel(this);
  lbl_scene_presets->setFixedWidth(_scene_label_width);
  scene_group_combo = new QComboBox(this);
  scene_group_combo->setFixedWidth(_scene_combo_width);
  scene_group_combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const std::string lang = _resolved_language();
  for (const std::string_view group : SCENE_GROUP_KEYS)
    scene_group_combo->addItem(_scene_group_display_name(group, lang), QString::fromUtf8(group.data(), group.size()));
  if (scene_group_combo->count() == 0) scene_group_combo->addItem(_scene_group_display_name("Mood", lang), "Mood");
  scene_group_combo->setCurrentIndex(std::max(0, scene_group_combo->findData("Mood")));

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  grid->setContentsMargins(0, 0, 0, 0);
  lbl_scene_mode = new QLabel(QString::fromUtf8("场景模式"));
  lbl_scene_style = new QLabel(QString::fromUtf8("风格"));
  lbl_scene_palette = new QLabel(QString::fromUtf8("色盘"));
  lbl_scene_speed = new QLabel(QString::fromUtf8("速度"));
  lbl_scene_intensity = new QLabel(QString::fromUtf8("强度"));
  scene_mode_combo = new QComboBox;
  scene_style_combo = new QComboBox;
  scene_palette_combo = new QComboBox;
  scene_speed_combo = new QComboBox;
  scene_intensity_combo = new QComboBox;
  for (QComboBox* combo : {scene_mode_combo, scene_style_combo, scene_palette_combo, scene_speed_combo,
                           scene_intensity_combo}) {
    combo->setFixedWidth(_scene_combo_width);
    combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  for (QLabel* label : {lbl_scene_mode, lbl_scene_style, lbl_scene_palette, lbl_scene_speed, lbl_scene_intensity})
    label->setFixedWidth(_scene_label_width);
  _scene_label_widgets = {lbl_scene_presets, lbl_scene_mode, lbl_scene_style,
                          lbl_scene_palette, lbl_scene_speed, lbl_scene_intensity};
  _scene_combo_widgets = {scene_group_combo,   scene_mode_combo,  scene_style_combo,
                          scene_palette_combo, scene_speed_combo, scene_intensity_combo};
  fill_scene_options(scene_mode_combo, SCENE_MODE_OPTIONS());
  fill_scene_options(scene_palette_combo, SCENE_PALETTE_OPTIONS());
  fill_scene_options(scene_speed_combo, SCENE_SPEED_OPTIONS());
  fill_scene_options(scene_intensity_combo, SCENE_INTENSITY_OPTIONS());

  grid->addWidget(lbl_scene_mode, 0, 0);
  grid->addWidget(scene_mode_combo, 0, 1);
  grid->addWidget(lbl_scene_style, 0, 2);
  grid->addWidget(scene_style_combo, 0, 3);
  grid->addWidget(lbl_scene_palette, 1, 0);
  grid->addWidget(scene_palette_combo, 1, 1);
  grid->addWidget(lbl_scene_speed, 1, 2);
  grid->addWidget(scene_speed_combo, 1, 3);
  grid->addWidget(lbl_scene_intensity, 2, 0);
  grid->addWidget(scene_intensity_combo, 2, 1);
  lbl_scene_presets->setVisible(false);
  scene_group_combo->setVisible(false);
  // The lists stay at the top left of the section's shared height instead of spreading over it.
  grid->setColumnStretch(4, 1);
  top_layout->addLayout(grid);
  top_layout->addStretch();
  page_layout->addWidget(scene_top_section, 0);

  const PreviewCardParts preview = make_preview_card(QString::fromUtf8("灯带预览"));
  scene_preview_card = preview.card;
  scene_preview_title = preview.title;
  scene_preview_strip = preview.strip;
  scene_preview_track = preview.track;
  scene_preview_track->setWordWrap(true);
  scene_preview_card->setFixedHeight(138);
  page_layout->addWidget(scene_preview_card);

  _rebuild_scene_style_combo(_default_scene_profile.value("mode", "wave"), _default_scene_profile.value("style", ""));
  _set_scene_ui_by_profile(_default_scene_profile);
  _update_scene_preview();
  _sync_mode_preview_anchor();
  return page;
}

void MainWindow::_sync_mode_preview_anchor() {
  // The sections' preferred heights, not their current ones: a height fixed by an earlier call
  // never holds a smaller one back.
  std::vector<QWidget*> sections;
  for (QWidget* section : {music_top_section, palette_top_section, scene_top_section})
    if (section) sections.push_back(section);
  if (sections.size() < 3) return;
  int target = 0;
  for (QWidget* section : sections) target = std::max(target, section->sizeHint().height());
  for (QWidget* section : sections) section->setFixedHeight(target);
}

}  // namespace brilvane
