#pragma once
// The main window's widget tree as the page builders leave it: every widget or layout that code
// outside its builder reads is a member here, named by kind (`lbl_` labels, `btn_` push buttons,
// `rb_` mode buttons, `_combo`, `_list`, `_slider`, `_layout`, `_panel`, and `_card`, `_title`,
// `_strip`, `_track` for the parts of a preview card). MainWindow inherits the record.
//
// The members do not own: each widget belongs to its parent through Qt's tree, and every parent
// chain ends at the window. Widgets that no layout takes (the capture-source choice, the scene
// group choice, the music effect value labels) are hidden children of the window itself, so they
// are destroyed with it and can never show as windows of their own. Every member exists from the
// end of `_build_ui` on and is never replaced. GUI thread only.
#include <string>
#include <vector>

#include "ui/pages/ordered_map.h"
#include "ui/widgets/color_triple.h"

class QButtonGroup;
class QComboBox;
class QDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace brilvane {

class ColorPaletteWidget;
class NoWheelScrollArea;
class PaletteSwatchButton;
class SceneStripPreview;
class VisualMappedSlider;

struct WindowWidgets {
  // --- left device panel ---
  QFrame* left_panel = nullptr;
  QVBoxLayout* left_layout = nullptr;
  QFrame* brand_logo_wrap = nullptr;
  QLabel* brand_logo_label = nullptr;
  QLabel* lbl_devices = nullptr;
  QLabel* lbl_pc_devices = nullptr;
  QPushButton* btn_scan_pc = nullptr;
  QListWidget* pc_list = nullptr;
  QLabel* lbl_wireless_discovered = nullptr;
  QPushButton* btn_scan_wireless_discovered = nullptr;  // disabled and hidden for good
  QListWidget* wireless_discovered_list = nullptr;      // hidden
  QLabel* lbl_wireless_added = nullptr;                 // hidden
  QListWidget* wireless_added_list = nullptr;           // hidden
  QPushButton* btn_control_all = nullptr;

  // --- right control panel: header, mode row, mode pages ---
  QFrame* right_panel = nullptr;
  QVBoxLayout* right_layout = nullptr;
  QPushButton* btn_settings = nullptr;
  QButtonGroup* mode_group = nullptr;
  QHBoxLayout* mode_row = nullptr;
  QToolButton* rb_screen = nullptr;
  QToolButton* rb_music = nullptr;
  QToolButton* rb_palette = nullptr;
  QToolButton* rb_scene = nullptr;
  QStackedWidget* mode_stack = nullptr;  // pages: 0 screen, 1 music, 2 palette, 3 scene
  NoWheelScrollArea* mode_scroll = nullptr;

  // --- control row, status bar, debug console ---
  QPushButton* power_btn = nullptr;
  QLabel* lbl_brightness = nullptr;
  VisualMappedSlider* brightness_slider = nullptr;
  QFrame* status_bar = nullptr;
  QLabel* status_log = nullptr;
  QPushButton* btn_env_check = nullptr;
  QPushButton* btn_env_repair = nullptr;
  QPushButton* btn_auto_diag = nullptr;
  QPushButton* btn_check_update = nullptr;
  QPushButton* btn_debug_toggle = nullptr;
  QLabel* status_summary = nullptr;
  QDialog* debug_panel = nullptr;
  QTextEdit* debug_text = nullptr;

  // --- screen page ---
  QLabel* lbl_display = nullptr;
  QComboBox* display_combo = nullptr;
  QLabel* lbl_sample_mode = nullptr;
  QComboBox* sample_mode_combo = nullptr;  // one item, "full", disabled
  QLabel* lbl_capture_source = nullptr;    // hidden, in no layout
  QComboBox* capture_source_combo = nullptr;  // hidden, in no layout: auto 0, dxgi 1, wgc 2, gdi 3

  // --- music page ---
  QWidget* music_top_section = nullptr;
  QLabel* lbl_audio_source = nullptr;
  QComboBox* audio_source_combo = nullptr;
  QLabel* lbl_audio_output = nullptr;
  QComboBox* audio_output_combo = nullptr;
  QPushButton* btn_audio_settings = nullptr;
  QLabel* lbl_music_presets = nullptr;
  QButtonGroup* music_btn_group = nullptr;  // a button's id is its row in the preset table
  std::vector<QPushButton*> music_buttons;  // in preset table order
  OrderedMap<QPushButton*> music_button_map;
  QFrame* music_effect_box = nullptr;
  OrderedMap<QLabel*> music_effect_labels;        // music_intensity, music_contrast, music_decay
  OrderedMap<QLabel*> music_effect_value_labels;  // hidden, in no layout
  OrderedMap<VisualMappedSlider*> music_effect_sliders;
  QFrame* music_preview_card = nullptr;
  QLabel* music_preview_title = nullptr;
  SceneStripPreview* music_preview_strip = nullptr;
  QLabel* music_preview_track = nullptr;

  // --- palette page ---
  QWidget* palette_top_section = nullptr;
  QFrame* color_preview = nullptr;
  QLabel* color_value = nullptr;
  QLabel* lbl_palette_hint = nullptr;
  QButtonGroup* palette_tab_group = nullptr;
  OrderedMap<QPushButton*> palette_tab_buttons;  // color, card, combo
  QStackedWidget* palette_tab_stack = nullptr;
  ColorPaletteWidget* palette_widget = nullptr;
  std::vector<PaletteSwatchButton*> palette_card_buttons;  // in card colour table order
  ColorTriple _palette_card_color{255, 0, 0};
  OrderedMap<PaletteSwatchButton*> palette_combo_buttons;  // by combination key
  std::string _palette_combo_key;
  int _palette_combo_rows = 1;
  int _palette_combo_stack_h = 0;
  int _palette_stack_fixed_h = 162;
  QFrame* palette_preview_card = nullptr;
  QLabel* palette_preview_title = nullptr;
  SceneStripPreview* palette_preview_strip = nullptr;
  QLabel* palette_preview_track = nullptr;  // hidden

  // --- scene page ---
  QWidget* scene_top_section = nullptr;
  QLabel* lbl_scene_presets = nullptr;     // hidden, in no layout
  QComboBox* scene_group_combo = nullptr;  // hidden, in no layout: holds the scene group choice
  QLabel* lbl_scene_mode = nullptr;
  QComboBox* scene_mode_combo = nullptr;
  QLabel* lbl_scene_style = nullptr;
  QComboBox* scene_style_combo = nullptr;
  QLabel* lbl_scene_palette = nullptr;
  QComboBox* scene_palette_combo = nullptr;
  QLabel* lbl_scene_speed = nullptr;
  QComboBox* scene_speed_combo = nullptr;
  QLabel* lbl_scene_intensity = nullptr;
  QComboBox* scene_intensity_combo = nullptr;
  QFrame* scene_preview_card = nullptr;
  QLabel* scene_preview_title = nullptr;
  SceneStripPreview* scene_preview_strip = nullptr;
  QLabel* scene_preview_track = nullptr;
  int _scene_label_width = 82;
  int _scene_combo_width = 280;
  std::vector<QLabel*> _scene_label_widgets;     // presets, mode, style, palette, speed, intensity
  std::vector<QComboBox*> _scene_combo_widgets;  // group, mode, style, palette, speed, intensity
};

}  // namespace brilvane
