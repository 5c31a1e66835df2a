#pragma once
// SettingsDialog: the modal dialog behind the main window's settings button. The settings tab
// shows the preferences of one record (start-up and behaviour switches, screen speed, output rate,
// background theme, language, capture source, sampling range, output gamma, update manifest
// address) and `get_values` reads the edited record back; the feedback tab holds the support
// form. The dialog writes neither the settings document nor the controller: the caller applies an
// accepted record (see settings_apply.h). Run with `exec` and read once per opening; the window
// keeps one dialog between openings and sets it afresh with `reopen`, since every dialog made and
// destroyed would leave Qt's style-sheet and pixmap caches holding a little of it for good.
//
// The record is a map with text keys. Every key is read with a default when missing or unreadable;
// a value that matches no item selects the first item; numbers are clamped into the controls'
// ranges; nothing is reported. GUI thread only; the callbacks run synchronously inside the button
// handlers, and an exception they throw is logged and does not leave the handler.
#include <QDialog>
#include <functional>
#include <string>

#include "ui/support/feedback_tab.h"
#include "ui/text/text_table.h"
#include "utils/json_convert.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

namespace brilvane {

class SupportPrompts;

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  using FeedbackCallback = FeedbackTab::FeedbackCallback;
  // Takes the machine id.
  using ChatCallback = std::function<void(const std::string& machine_id)>;
  // Takes the manifest address typed in the update row, trimmed.
  using CheckUpdateCallback = std::function<void(const std::string& manifest_url)>;
  using I18nCheckCallback = std::function<void()>;

  // Builds the whole dialog from `values` (it is not shown); a text "hotkeys_help" in `values`
  // replaces the table's hot-key help (the window names the keys in force). `text` is borrowed
  // and must outlive the dialog. Callbacks left empty make their buttons do nothing. `prompts` (borrowed; none: the
  // desktop's) shows the feedback form's boxes.
  SettingsDialog(QWidget* parent, const TextTable& text, const Json& values, std::string machine_id,
                 FeedbackCallback on_feedback, ChatCallback on_open_chat = {}, CheckUpdateCallback on_check_update = {},
                 I18nCheckCallback on_i18n_check = {}, SupportPrompts* prompts = nullptr);

  // The 16 preferences as the controls show them, in the record's order (without the theme
  // options). No side effects.
  Json get_values() const;

  // Sets the dialog up for another opening as the constructor leaves it: the controls show
  // `values` (the theme options and the hot-key help included), the settings tab is in front with
  // its rows scrolled to the top, and the dialog has its first size again. The feedback form
  // starts empty by itself at every close.
  void reopen(const Json& values);

  // The update row's buttons.
  void _check_update_clicked();
  void _check_i18n_clicked();

  const TextTable& _t;
  FeedbackCallback _on_feedback;
  ChatCallback _on_open_chat;
  CheckUpdateCallback _on_check_update;
  I18nCheckCallback _on_i18n_check;
  std::string _machine_id;
  SupportPrompts& _prompts;

  QTabWidget* tabs = nullptr;
  QWidget* settings_tab = nullptr;
  // Holds the settings page's rows above its Save and Cancel row.
  QScrollArea* settings_scroll = nullptr;
  QWidget* feedback_tab = nullptr;
  FeedbackTab* feedback_form = nullptr;  // on feedback_tab

  QCheckBox* chk_auto_start = nullptr;
  QCheckBox* chk_auto_start_admin = nullptr;
  QCheckBox* chk_start_minimized = nullptr;
  QCheckBox* chk_close_to_minimize = nullptr;
  QCheckBox* chk_game_fps_opt = nullptr;
  QCheckBox* chk_control_all_default = nullptr;
  QCheckBox* chk_debug_console = nullptr;
  QCheckBox* chk_global_hotkeys = nullptr;
  QLabel* lbl_hotkeys_help = nullptr;
  QButtonGroup* speed_group = nullptr;
  QRadioButton* rb_speed_ultra = nullptr;
  QRadioButton* rb_speed_fast = nullptr;
  QRadioButton* rb_speed_normal = nullptr;
  QRadioButton* rb_speed_slow = nullptr;
  QComboBox* cmb_output_rate = nullptr;
  QComboBox* cmb_background_theme = nullptr;
  QComboBox* cmb_language = nullptr;
  QComboBox* cmb_capture_source = nullptr;
  QDoubleSpinBox* spin_ambient_edge_percent = nullptr;
  QDoubleSpinBox* spin_output_gamma = nullptr;
  QLineEdit* edit_update_manifest = nullptr;
  QPushButton* btn_check_update = nullptr;
  QPushButton* btn_check_i18n = nullptr;
  QPushButton* btn_ok = nullptr;
  QPushButton* btn_cancel = nullptr;

 private:
  void _build_settings_tab(const Json& values);
  // The support form on `feedback_tab`; it uses `_t`, `_machine_id`, `_on_feedback`,
  // `_on_open_chat` and `_prompts`.
  void _build_feedback_tab();

  // The rows of the settings page, without their values.
  void add_switches(QVBoxLayout& page);
  void add_speed_row(QVBoxLayout& page);
  void add_choice_rows(QVBoxLayout& page);
  void add_number_rows(QVBoxLayout& page);
  void add_update_row(QVBoxLayout& page);
  void add_button_row(QVBoxLayout& page);
  // Every control of the settings page set from the record.
  void show_values(const Json& values);
};

}  // namespace brilvane
