#pragma once
// Applying the active language to the main window: the title, every caption, button text and tool
// tip, the combo box items (renamed by their data; data, order and count stay), the mode, preset
// and palette buttons, the scene page, and then the redraw of the displays that carry texts of
// their own. The window hands in the widgets it has built, its language state and the operations of
// its other parts that this step calls; every text comes from the language data.
//
// GUI thread only. Nothing is caught: a text read without a default that the table lacks, a
// required widget that is null, or a throwing host operation ends the step there, with the steps
// before it in effect, and the exception goes to the caller (the language self-check reports it).
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text/language.h"
#include "ui/text/text_table.h"
#include "utils/build_variant.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QWidget;

namespace brilvane {

using ButtonsByKey = std::map<std::string, QAbstractButton*>;

// The widgets whose texts the language sets. Every pointer is required except those marked optional.
struct LanguageWidgets {
  QWidget* window = nullptr;
  // Device panel.
  QAbstractButton* btn_settings = nullptr;
  QLabel* lbl_devices = nullptr;
  QLabel* lbl_pc_devices = nullptr;
  QAbstractButton* btn_scan_pc = nullptr;
  QLabel* lbl_wireless_discovered = nullptr;
  QAbstractButton* btn_scan_wireless_discovered = nullptr;
  QLabel* lbl_wireless_added = nullptr;
  QAbstractButton* btn_control_all = nullptr;
  QLabel* lbl_brightness = nullptr;
  // Palette page.
  QLabel* lbl_palette_hint = nullptr;
  std::optional<ButtonsByKey> palette_tab_buttons;    // optional; when present, by tab key
  std::optional<ButtonsByKey> palette_combo_buttons;  // optional; by combination key
  // Screen and music pages.
  QLabel* lbl_display = nullptr;
  QLabel* lbl_sample_mode = nullptr;
  QLabel* lbl_capture_source = nullptr;
  QLabel* lbl_audio_source = nullptr;
  QLabel* lbl_audio_output = nullptr;
  QAbstractButton* btn_audio_settings = nullptr;
  QLabel* lbl_music_presets = nullptr;
  ButtonsByKey music_button_map;  // by music preset key
  QComboBox* sample_mode_combo = nullptr;
  QComboBox* capture_source_combo = nullptr;
  QComboBox* audio_source_combo = nullptr;
  QLabel* music_preview_title = nullptr;  // optional
  // Support buttons.
  QAbstractButton* btn_env_check = nullptr;
  QAbstractButton* btn_env_repair = nullptr;
  QAbstractButton* btn_auto_diag = nullptr;
  QAbstractButton* btn_check_update = nullptr;
  QAbstractButton* btn_debug_toggle = nullptr;
  // Mode buttons.
  QAbstractButton* rb_screen = nullptr;
  QAbstractButton* rb_music = nullptr;
  QAbstractButton* rb_palette = nullptr;
  QAbstractButton* rb_scene = nullptr;
  // Scene page.
  QLabel* lbl_scene_presets = nullptr;
  QLabel* lbl_scene_mode = nullptr;
  QLabel* lbl_scene_style = nullptr;
  QLabel* lbl_scene_palette = nullptr;
  QLabel* lbl_scene_speed = nullptr;
  QLabel* lbl_scene_intensity = nullptr;
  QComboBox* scene_group_combo = nullptr;
  QComboBox* scene_mode_combo = nullptr;
  QComboBox* scene_style_combo = nullptr;
  QComboBox* scene_palette_combo = nullptr;
  QComboBox* scene_speed_combo = nullptr;
  QComboBox* scene_intensity_combo = nullptr;
};

// The window state the language step reads.
struct LanguageState {
  std::string language = "system";  // the language setting
  std::string music_source = "pc";  // "pc"; anything else counts as the microphone
  bool initializing = false;
  bool debug_panel_visible = false;
};

// The window's operations of other parts that the language step calls, in this order.
class LanguageHost {
 public:
  virtual ~LanguageHost() = default;
  virtual void _update_brand_logo() = 0;
  virtual void _update_music_effect_labels() = 0;
  virtual void _sync_audio_source_capabilities() = 0;
  virtual void _set_audio_output_placeholder() = 0;  // during construction: lists no device
  virtual void _refresh_audio_output_options() = 0;
  virtual void _rebuild_scene_style_combo(const std::string& mode_key, const std::string& preferred_style) = 0;
  virtual void _refresh_virtual_device_names() = 0;
  virtual void _update_palette_preview() = 0;
  virtual void _update_scene_preview() = 0;
  virtual void _update_music_preview() = 0;
  virtual void _update_device_cards() = 0;
};

// The window title: the table's "title" trimmed (the product name when empty), the build variant's
// name, the version and the build date: "<title> <variant> <version> build <date>".
QString _window_title_text(const TextTable& t, std::string_view variant_name = load_build_variant().display_name);

// "cancel_control_all" while the button is checked, else "control_all_devices".
void _update_control_all_button_text(QAbstractButton& btn_control_all, const TextTable& t);

struct BackgroundThemeOption {
  std::string key;
  QString label;  // "bg_theme_" + key, else the key in title case
};

// One option per theme of BACKGROUND_THEME_ORDER, in that order.
std::vector<BackgroundThemeOption> _background_theme_options(const TextTable& t);

// Writes the texts of the state's language into the widgets (the window's `_apply_i18n`).
void _apply_i18n(const LanguageWidgets& widgets, const LanguageState& state, LanguageHost& host,
                 const LocaleSource& locale = system_locale_name);

}  // namespace brilvane
