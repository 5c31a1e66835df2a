/*
 * Builds a two-tab dialog, fills its settings page from one JSON record and reads an edited record
 * back from the controls. The constructor first creates the rows without values and then runs
 * show_values; reopen runs the same show_values over the existing controls, so the first and later
 * openings share one path. The tables of switches and speeds drive building, showing and reading
 * alike, so an entry added there reaches all three steps. The controls are the only store of
 * edits: Save and Cancel just close the dialog, and the caller fetches the result with get_values.
 */
#include "ui/dialogs/settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "app/controller/app_controller.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/dialogs/dialog_values.h"
#include "ui/dialogs/dialog_placement.h"
#include "ui/dialogs/grow_on_show.h"
#include "ui/dialogs/window_modal.h"
#include "ui/support/feedback_tab.h"
#include "ui/support/support_prompts.h"
#include "ui/text/language.h"
#include "ui/widgets/event_guard.h"
#include "utils/decimal_round.h"

namespace brilvane {
namespace {

// One check box row of the page. `box` is a pointer to a member, so the table can be constexpr and
// belong to no dialog; `this->*row.box` then picks the widget of the dialog at hand. `key` names
// the value in the record, `text_key` the caption in the text table, with `english` as the
// caption's default.
struct SettingsSwitch {
  QCheckBox* SettingsDialog::*box;
  const char* key;
  const char* text_key;
  const char* english;
  // Shown when the record lacks `key`. get_values does not use it, as it reads the box itself.
  bool fallback;
};

// The switches in the order of the page and of the record.
constexpr std::array<SettingsSwitch, 8> SETTINGS_SWITCHES{{
    {&SettingsDialog::chk_auto_start, "auto_start", "opt_auto_start", "Auto start", false},
    {&SettingsDialog::chk_auto_start_admin, "auto_start_admin", "opt_auto_start_admin",
     "Start as admin (not available on Linux)", false},
    {&SettingsDialog::chk_start_minimized, "start_minimized", "opt_start_minimized", "Start minimized", false},
    {&SettingsDialog::chk_close_to_minimize, "close_to_minimize", "opt_close_to_minimize", "Close to minimize", true},
    {&SettingsDialog::chk_game_fps_opt, "game_fps_opt", "opt_game_fps_opt", "Game FPS optimize", false},
    {&SettingsDialog::chk_control_all_default, "control_all_default", "opt_control_all_default",
     "Default control all devices", true},
    {&SettingsDialog::chk_debug_console, "debug_console", "opt_debug_console", "Show debug console", true},
    {&SettingsDialog::chk_global_hotkeys, "global_hotkeys", "opt_global_hotkeys", "Enable global hotkeys", true},
}};

// The screen speed choices in their row order; "fast" is the default.
struct SpeedChoice {
  // Null in a new dialog until add_speed_row has stored the button through it.
  QRadioButton* SettingsDialog::*button;
  const char* key;
  const char* text_key;
  const char* english;
};
// The default is not taken from this table: show_values and get_values both name "fast"
// themselves, so another default has to be set in both.
constexpr std::array<SpeedChoice, 4> SPEED_CHOICES{{
    {&SettingsDialog::rb_speed_ultra, "ultra", "speed_ultra", "Ultra"},
    {&SettingsDialog::rb_speed_fast, "fast", "speed_fast", "Fast"},
    {&SettingsDialog::rb_speed_normal, "normal", "speed_normal", "Normal"},
    {&SettingsDialog::rb_speed_slow, "slow", "speed_slow", "Slow"},
}};

// One item of a combo box. Only `data` enters the record; the caption can be translated or
// reworded without touching stored settings, while a changed `data` would no longer match them.
struct TextChoice {
  const char* text_key;
  const char* english;
  const char* data;
};

// Used only when the record brings no theme options of its own. "aurora" is also the theme
// show_values assumes when the record names none.
constexpr std::array<TextChoice, 5> BUILT_IN_THEMES{{
    {"bg_theme_aurora", "Aurora", "aurora"},
    {"bg_theme_sunset", "Sunset", "sunset"},
    {"bg_theme_ocean", "Deep Ocean", "ocean"},
    {"bg_theme_forest", "Forest", "forest"},
    {"bg_theme_midnight", "Midnight", "midnight"},
}};

// The capture paths of this platform: X11 shared memory and X11 GetImage. The stored "wgc" runs the
// very GetImage path "gdi" runs, so it is no row of its own: it shows as that row.
constexpr std::array<TextChoice, 3> CAPTURE_SOURCE_CHOICES{{
    {"src_auto", "Auto", "auto"},
    {"src_dxgi", "Fast - X11 SHM", "dxgi"},
    {"src_gdi", "Compatible - X11 GetImage", "gdi"},
}};
// show_values turns this value into "gdi" before selecting, so a record that comes in with "wgc"
// is read back with "gdi".
constexpr const char* SAME_AS_GDI = "wgc";

// The size each opening starts from, before the rows grow it.
constexpr QSize DIALOG_SIZE(860, 560);

// The adjacent literals join into one string. The names settings_scroll and settings_rows must
// match the object names set in _build_settings_tab, or their backgrounds are no longer
// transparent. The text is converted with fromLatin1, so characters outside Latin-1 would come out
// wrong.
constexpr const char* SETTINGS_DIALOG_STYLE =
    "QDialog { background: #1f232e; color: #eef4ff; }\n"
    "QTabWidget::pane { border: 1px solid rgba(255,255,255,0.16); border-radius: 8px; }\n"
    "QTabBar::tab { background: rgba(255,255,255,0.1); padding: 8px 16px; border-top-left-radius: 8px; "
    "border-top-right-radius: 8px; }\n"
    "QTabBar::tab:selected { background: rgba(47,155,255,0.35); }\n"
    "QLineEdit, QPlainTextEdit, QComboBox, QAbstractSpinBox { background: rgba(255,255,255,0.08); "
    "border: 1px solid rgba(255,255,255,0.2); border-radius: 8px; padding: 6px; color: #eef4ff; "
    "selection-background-color: rgba(47,155,255,0.45); }\n"
    "QLineEdit:focus, QComboBox:focus, QAbstractSpinBox:focus { background: rgba(255,255,255,0.10); "
    "border: 1px solid rgba(132,210,255,0.9); color: #eef4ff; }\n"
    "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { background: rgba(255,255,255,0.08); "
    "border: none; width: 18px; }\n"
    "QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { background: rgba(255,255,255,0.16); }\n"
    "QPushButton { background: rgba(47,155,255,0.75); border: 1px solid rgba(140,198,255,0.8); border-radius: 8px; "
    "padding: 6px 12px; color: #ffffff; }\n"
    "QPushButton:hover { background: rgba(57,170,255,0.88); }\n"
    // The scrolled rows show the dialog's own background; a slim bar scrolls them on a low screen.
    "QScrollArea#settings_scroll, QWidget#settings_rows { background: transparent; }\n"
    "QScrollBar { background: transparent; width: 10px; height: 10px; margin: 0; }\n"
    "QScrollBar::handle { background: rgba(255,255,255,0.25); border-radius: 5px; min-height: 28px; min-width: 28px; }\n"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
    "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }";

// A new row on the page, starting with its caption.
QHBoxLayout& caption_row(QVBoxLayout& page, const QString& caption) {
  // Made without a parent: addLayout hands the row to the page, and the widgets put in it end up
  // owned by the page's widget. The returned reference is therefore good for as long as the page
  // layout lives.
  auto* row = new QHBoxLayout();
  page.addLayout(row);
  row->addWidget(new QLabel(caption));
  return *row;
}

}  // namespace

// The arguments taken by value are moved into the members, so the body and the build steps must
// use `_machine_id` and the `_on_...` members; the parameters are left moved-from.
SettingsDialog::SettingsDialog(QWidget* parent, const TextTable& text, const Json& values, std::string machine_id,
                               FeedbackCallback on_feedback, ChatCallback on_open_chat,
                               CheckUpdateCallback on_check_update, I18nCheckCallback on_i18n_check,
                               SupportPrompts* prompts)
    : QDialog(parent),
      _t(text),
      _on_feedback(std::move(on_feedback)),
      _on_open_chat(std::move(on_open_chat)),
      _on_check_update(std::move(on_check_update)),
      _on_i18n_check(std::move(on_i18n_check)),
      _machine_id(std::move(machine_id)),
      _prompts(prompts ? *prompts : desktop_prompts()) {
  make_window_modal(*this);
  setWindowTitle(_t.text("settings", QStringLiteral("Settings")));
  resize(DIALOG_SIZE);
  // Before the rows exist: each is then styled once, when the dialog is shown, not once more for
  // a sheet set over the finished tree.
  setStyleSheet(QString::fromLatin1(SETTINGS_DIALOG_STYLE) + spin_arrow_rules() + combo_arrow_rules() +
                check_mark_rules());

  auto* root = new QVBoxLayout(this);
  tabs = new QTabWidget(this);
  root->addWidget(tabs, 1);
  settings_tab = new QWidget();
  feedback_tab = new QWidget();
  tabs->addTab(settings_tab, _t.text("settings", QStringLiteral("Settings")));
  tabs->addTab(feedback_tab, _t.text("feedback", QStringLiteral("Feedback")));

  // Both build steps must come before the lines below, which use the feedback_form and
  // settings_scroll created in them.
  _build_settings_tab(values);
  _build_feedback_tab();
  // QDialog emits finished for accept and reject alike, so the form is cleared whichever way the
  // dialog closes.
  connect(this, &QDialog::finished, feedback_form, &FeedbackTab::start_afresh);
  grow_to_rows_when_shown(*this, *settings_scroll);
  place_over_parent_when_shown(*this);
}

// The order of the add_ calls is the order of the rows from top to bottom. show_values has to come
// last because it dereferences the controls, and those pointers are null until the add_ methods
// have run.
void SettingsDialog::_build_settings_tab(const Json& values) {
  auto* page = new QVBoxLayout(settings_tab);
  page->setContentsMargins(16, 14, 16, 14);
  page->setSpacing(12);
  // The rows scroll when the screen is too low (or the dialog too small) for all of them; Save and
  // Cancel stay in view below.
  settings_scroll = new QScrollArea();
  settings_scroll->setObjectName(QStringLiteral("settings_scroll"));
  settings_scroll->setFrameShape(QFrame::NoFrame);
  // Lets the rows widget follow the width of the scroll area; otherwise it would keep its own size
  // when the dialog is resized.
  settings_scroll->setWidgetResizable(true);
  auto* rows_widget = new QWidget();
  rows_widget->setObjectName(QStringLiteral("settings_rows"));
  auto* rows = new QVBoxLayout(rows_widget);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(12);
  add_switches(*rows);
  add_speed_row(*rows);
  add_choice_rows(*rows);
  add_number_rows(*rows);
  add_update_row(*rows);
  // Called once the rows have their layout, as QScrollArea expects. The scroll area owns
  // rows_widget from here on.
  settings_scroll->setWidget(rows_widget);
  // Keeps the viewport from painting its own palette colour behind the transparent rows.
  settings_scroll->viewport()->setAutoFillBackground(false);
  page->addWidget(settings_scroll, 1);
  // Added to the page and not to the scrolled rows; the stretch of 1 above gives the scroll area
  // the spare height, so this row keeps its natural height.
  add_button_row(*page);
  show_values(values);
}

// The page has no margins of its own, so the form reaches the edges of the tab.
void SettingsDialog::_build_feedback_tab() {
  auto* page = new QVBoxLayout(feedback_tab);
  page->setContentsMargins(0, 0, 0, 0);
  feedback_form = new FeedbackTab(_t, _machine_id, _on_feedback, _on_open_chat, _prompts, feedback_tab);
  page->addWidget(feedback_form);
}

// Each new box is stored through the table's member pointer, which is how show_values and
// get_values later find the same box.
void SettingsDialog::add_switches(QVBoxLayout& page) {
  for (const SettingsSwitch& row : SETTINGS_SWITCHES) {
    auto* box = new QCheckBox(_t.text(row.text_key, qtext(row.english)));
    this->*row.box = box;
    page.addWidget(box);
  }
  // Left without text here: show_values sets it, because the record may bring its own help and may
  // bring another one at the next reopen.
  lbl_hotkeys_help = new QLabel();
  lbl_hotkeys_help->setWordWrap(true);
  lbl_hotkeys_help->setStyleSheet(QStringLiteral("color: rgba(226,236,255,0.85);"));
  page.addWidget(lbl_hotkeys_help);
}

void SettingsDialog::add_speed_row(QVBoxLayout& page) {
  QHBoxLayout& row = caption_row(page, _t.text("screen_speed", QStringLiteral("Screen speed")));
  // The group only links the buttons and is owned by the dialog; the buttons themselves belong to
  // the page through the row layout.
  speed_group = new QButtonGroup(this);
  // Checking one button unchecks the others, so show_values only has to check the chosen one.
  speed_group->setExclusive(true);
  for (const SpeedChoice& choice : SPEED_CHOICES) {
    auto* button = new QRadioButton(_t.text(choice.text_key, qtext(choice.english)));
    this->*choice.button = button;
    speed_group->addButton(button);
    row.addWidget(button);
  }
  row.addStretch();
}

// Every item carries its stored value as item data beside the caption. select_data finds an item
// by that data and get_values reads it back, so the type must stay the same on both sides: a whole
// number for the rate, text for the others.
void SettingsDialog::add_choice_rows(QVBoxLayout& page) {
  QHBoxLayout& rate_row = caption_row(page, _t.text("output_rate", QStringLiteral("Output rate")));
  cmb_output_rate = new QComboBox();
  // The data is the bare number: a choice of 30 shows as "30 Hz" and is read back as 30.
  for (const int hz : AppController::OUTPUT_FPS_CHOICES)
    cmb_output_rate->addItem(QString::number(hz) + QStringLiteral(" Hz"), hz);
  rate_row.addWidget(cmb_output_rate);
  rate_row.addStretch();

  QHBoxLayout& theme_row = caption_row(page, _t.text("background_theme", QStringLiteral("Background theme")));
  // Stays empty here, since its items come with the record; show_values fills it.
  cmb_background_theme = new QComboBox();
  theme_row.addWidget(cmb_background_theme);

  QHBoxLayout& language_row = caption_row(page, _t.text("language", QStringLiteral("Language")));
  cmb_language = new QComboBox();
  for (const std::string_view code : LANG_ORDER) cmb_language->addItem(lang_label(code), qtext(code));
  language_row.addWidget(cmb_language);

  QHBoxLayout& source_row = caption_row(page, _t.text("capture_source", QStringLiteral("Capture Source")));
  cmb_capture_source = new QComboBox();
  for (const TextChoice& source : CAPTURE_SOURCE_CHOICES)
    cmb_capture_source->addItem(_t.text(source.text_key, qtext(source.english)), qtext(source.data));
  source_row.addWidget(cmb_capture_source);
}

// The limits set here are repeated in show_values and in take_over_accepted, and the decimals in
// get_values, so a change has to be made in all of them.
void SettingsDialog::add_number_rows(QVBoxLayout& page) {
  QHBoxLayout& range_row =
      caption_row(page, _t.text("ambient_edge_percent", QStringLiteral("Screen Sampling Range (%)")));
  spin_ambient_edge_percent = new QDoubleSpinBox();
  spin_ambient_edge_percent->setRange(2.0, 80.0);
  spin_ambient_edge_percent->setDecimals(1);
  spin_ambient_edge_percent->setSingleStep(1.0);
  spin_ambient_edge_percent->setSuffix(QStringLiteral("%"));
  range_row.addWidget(spin_ambient_edge_percent);
  range_row.addStretch();

  QHBoxLayout& gamma_row = caption_row(page, _t.text("output_gamma", QStringLiteral("Unified Output Gamma")));
  spin_output_gamma = new QDoubleSpinBox();
  spin_output_gamma->setRange(0.1, 5.0);
  // Two decimals let the step of 0.05 show exactly: one step up from 1.00 is 1.05, which a single
  // decimal could not hold.
  spin_output_gamma->setDecimals(2);
  spin_output_gamma->setSingleStep(0.05);
  gamma_row.addWidget(spin_output_gamma);
  gamma_row.addStretch();
}

void SettingsDialog::add_update_row(QVBoxLayout& page) {
  QHBoxLayout& row = caption_row(page, _t.text("update_manifest", QStringLiteral("Update manifest URL")));
  edit_update_manifest = new QLineEdit();
  edit_update_manifest->setPlaceholderText(QStringLiteral("https://.../latest.json"));
  row.addWidget(edit_update_manifest, 1);
  btn_check_update = new QPushButton(_t.text("check_update", QStringLiteral("Check Update")));
  btn_check_i18n = new QPushButton(_t.text("check_i18n", QStringLiteral("Language Check")));
  // Enter saves, as in any settings dialog: these run only when clicked.
  for (QPushButton* button : {btn_check_update, btn_check_i18n}) button->setAutoDefault(false);
  row.addWidget(btn_check_update);
  row.addWidget(btn_check_i18n);
  // Qt does not support an exception leaving a slot, so the handler runs inside run_guarded.
  // Passing `this` as the context ends the connection together with the dialog.
  connect(btn_check_update, &QPushButton::clicked, this,
          [this] { run_guarded("settings: check update", [this] { _check_update_clicked(); }); });
  connect(btn_check_i18n, &QPushButton::clicked, this,
          [this] { run_guarded("settings: language check", [this] { _check_i18n_clicked(); }); });
}

void SettingsDialog::add_button_row(QVBoxLayout& page) {
  auto* row = new QHBoxLayout();
  row->addStretch();
  btn_cancel = new QPushButton(_t.text("cancel", QStringLiteral("Cancel")));
  btn_ok = new QPushButton(_t.text("save", QStringLiteral("Save")));
  // Enter presses Save while an input field has the focus. A focused Cancel still takes Enter
  // itself, since push buttons in a dialog are auto-default.
  btn_ok->setDefault(true);
  row->addWidget(btn_cancel);
  row->addWidget(btn_ok);
  page.addLayout(row);
  // accept and reject only end the dialog with a result code and leave the controls as they are.
  // After Cancel, get_values would still return the edits, so the caller has to look at the result
  // first.
  connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Sets every control even when its key is missing, by falling back to a default; a control skipped
// here would keep the edits of an earlier opening after reopen.
void SettingsDialog::show_values(const Json& values) {
  for (const SettingsSwitch& row : SETTINGS_SWITCHES)
    (this->*row.box)->setChecked(truth_value(record_value(values, row.key, row.fallback)));
  lbl_hotkeys_help->setText(
      qtext(text_of(record_value(values, "hotkeys_help", _t.text("hotkeys_help", QString()).toStdString()))));

  const std::string speed = text_of(record_value(values, "screen_speed", "fast"));
  // An unknown speed selects "fast" and not the first button: "turbo" would match no key in the
  // loop, so `chosen` stays as set here.
  QRadioButton* chosen = rb_speed_fast;
  for (const SpeedChoice& choice : SPEED_CHOICES)
    if (speed == choice.key) chosen = this->*choice.button;
  chosen->setChecked(true);

  // The rate passes through the controller's own coercion before the lookup, the same call
  // take_over_accepted makes, so the dialog and the stored preference agree on it.
  select_data(*cmb_output_rate, AppController::_coerce_output_fps(record_value(values, "output_rate_hz", 10)));
  // Without this, each reopen would append the themes once more. The selection further down has to
  // wait until the box is filled again.
  cmb_background_theme->clear();
  const Json options = record_value(values, "background_theme_options", Json::array());
  // A missing list, an empty one or a value that is no array leads to the built-in themes, so the
  // box has at least one item either way.
  if (options.is_array() && !options.empty()) {
    for (const Json& option : options)
      cmb_background_theme->addItem(qtext(text_of(record_value(option, "label", ""))),
                                    qtext(text_of(record_value(option, "key", ""))));
  } else {
    for (const TextChoice& theme : BUILT_IN_THEMES)
      cmb_background_theme->addItem(_t.text(theme.text_key, qtext(theme.english)), qtext(theme.data));
  }
  select_data(*cmb_background_theme, qtext(text_of(record_value(values, "background_theme", "aurora"))));
  select_data(*cmb_language, qtext(text_of(record_value(values, "language", "system"))));
  const std::string source = text_of(record_value(values, "capture_source", "auto"));
  // "wgc" has no item, and a value without an item selects the first one, which is "auto". Mapping
  // it to "gdi" first shows the capture path that is really in use.
  select_data(*cmb_capture_source, qtext(source == SAME_AS_GDI ? std::string("gdi") : source));

  // finite_or comes first because clamping cannot repair a value that is not a number. A NaN
  // becomes 30.0, while 95 is clamped to 80.0 and 1 to 2.0.
  spin_ambient_edge_percent->setValue(
      clamp_value(finite_or(record_value(values, "ambient_edge_percent", 30.0), 30.0), 2.0, 80.0));
  // Same order for the gamma: 0 is raised to 0.1 and 7 lowered to 5.0.
  spin_output_gamma->setValue(clamp_value(finite_or(record_value(values, "output_gamma", 1.0), 1.0), 0.1, 5.0));
  edit_update_manifest->setText(qtext(text_of(record_value(values, "update_manifest_url", ""))));
}

// Meant for a dialog that is closed. The values are set first, since a new help text can change
// the height of the rows that the dialog grows to.
void SettingsDialog::reopen(const Json& values) {
  show_values(values);
  tabs->setCurrentWidget(settings_tab);
  // The point (0, 0) is the top left corner of the rows, so this undoes any scrolling left from
  // the last opening.
  settings_scroll->ensureVisible(0, 0);
  // Back to 860 by 560 before the growth is arranged again, so the dialog grows from there and not
  // from a size the user dragged it to.
  resize(DIALOG_SIZE);
  grow_to_rows_when_shown(*this, *settings_scroll);
}

// Eight switches, the speed and the seven values below make up the record. The theme options and
// the hot-key help go into the dialog but do not come back out.
Json SettingsDialog::get_values() const {
  Json values = Json::object();
  for (const SettingsSwitch& row : SETTINGS_SWITCHES) values[row.key] = (this->*row.box)->isChecked();
  // Set before the loop so the key exists even if no button is checked; the checked button then
  // overwrites it.
  values["screen_speed"] = "fast";
  for (const SpeedChoice& choice : SPEED_CHOICES)
    if ((this->*choice.button)->isChecked()) values["screen_speed"] = choice.key;
  values["output_rate_hz"] = cmb_output_rate->currentData().toInt();
  values["background_theme"] = cmb_background_theme->currentData().toString().toStdString();
  values["language"] = cmb_language->currentData().toString().toStdString();
  values["capture_source"] = cmb_capture_source->currentData().toString().toStdString();
  // Rounded to the decimals its spin box shows, so the record holds 30.3 and no longer binary
  // remainder; the gamma below follows the same rule with two.
  values["ambient_edge_percent"] = round_decimals(spin_ambient_edge_percent->value(), 1);
  values["output_gamma"] = round_decimals(spin_output_gamma->value(), 2);
  values["update_manifest_url"] = edit_update_manifest->text().trimmed().toStdString();
  return values;
}

// Sends the address as it stands in the field, so it can be tried before it is saved. It is
// trimmed as in get_values, so the address checked is the one Save would return. The test is
// needed because calling an empty std::function throws.
void SettingsDialog::_check_update_clicked() {
  if (_on_check_update) _on_check_update(edit_update_manifest->text().trimmed().toStdString());
}

// An empty callback is skipped here too, which makes the button do nothing.
void SettingsDialog::_check_i18n_clicked() {
  if (_on_i18n_check) _on_i18n_check();
}

}  // namespace brilvane
