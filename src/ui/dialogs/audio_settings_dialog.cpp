/*
 * Shows the audio capture settings as a form and turns them from a Json map into controls and
 * back. A table ties each real-valued setting to its spin box, key and range, and creating,
 * filling and resetting those boxes all loop over it. Values come in through show_values, for a
 * new dialog as for a reopened one, and go out through values() once the dialog has been accepted.
 * Until then edits live in the controls alone, so cancelling needs no undoing.
 */
#include "ui/dialogs/audio_settings_dialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QSpinBox>
#include <QVBoxLayout>
#include <array>
#include <memory>
#include <tuple>

#include "engine/audio_capture_settings.h"
#include "ui/dialogs/dialog_placement.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/dialogs/dialog_values.h"
#include "ui/dialogs/kept_dialog.h"
#include "ui/dialogs/window_modal.h"
#include "utils/decimal_round.h"

namespace brilvane {
namespace {

// One of the five real-valued fields: its control, its setting, and the range of the analyser's
// own coercion.
struct AudioRealField {
  // Pointers to members, so one constant table serves any dialog and any settings record; they are
  // applied with `this->*` and `defaults.*`.
  QDoubleSpinBox* AudioSettingsDialog::*spin;
  double AudioCaptureSettings::*setting;
  const char* key;
  double minimum;
  double maximum;
  double step;
};

// A new real-valued field needs more than an entry here: the constructor's row list and values()
// name each field by hand. The limits are whole hundredths, so the spin boxes' two decimals show
// them exactly.
constexpr std::array<AudioRealField, 5> AUDIO_REAL_FIELDS{{
    {&AudioSettingsDialog::spin_amplitude, &AudioCaptureSettings::amplitude, "amplitude", 0.05, 5.0, 0.05},
    {&AudioSettingsDialog::spin_decay, &AudioCaptureSettings::decay, "decay", 0.0, 0.98, 0.01},
    {&AudioSettingsDialog::spin_normalize_offset, &AudioCaptureSettings::normalize_offset, "normalize_offset", 0.0,
     0.5, 0.01},
    {&AudioSettingsDialog::spin_normalize_ratio, &AudioCaptureSettings::normalize_ratio, "normalize_ratio", 0.05, 2.0,
     0.05},
    {&AudioSettingsDialog::spin_filter_constant, &AudioCaptureSettings::filter_constant, "filter_constant", 0.1, 4.0,
     0.05},
}};

constexpr int SMOOTHING_MIN = 1;
constexpr int SMOOTHING_MAX = 64;

// Each word is the combo item's data and also the end of its text key: "mean" is looked up as
// "audio_mode_mean", with "Mean" as the fallback. The data is not translated, so the saved value
// does not depend on the language.
constexpr std::array<const char*, 3> AVERAGE_MODES{"binning", "mean", "peak"};

constexpr QSize DIALOG_SIZE(560, 360);  // the first size; no minimum

constexpr const char* AUDIO_DIALOG_STYLE =
    "QDialog { background: #1f232e; color: #eef4ff; }\n"
    "QLabel { color: #eef4ff; }\n"
    "QComboBox, QAbstractSpinBox { background: rgba(255,255,255,0.08); border: 1px solid rgba(255,255,255,0.2); "
    "border-radius: 8px; padding: 6px; color: #eef4ff; }\n"
    "QPushButton { background: rgba(47,155,255,0.75); border: 1px solid rgba(140,198,255,0.8); border-radius: 8px; "
    "padding: 7px 14px; color: #ffffff; }\n"
    "QPushButton:hover { background: rgba(57,170,255,0.88); }";

// "binning" -> "Binning".
QString capitalised(const char* word) {
  QString text = QString::fromLatin1(word);
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

}  // namespace

AudioSettingsDialog::AudioSettingsDialog(QWidget* parent, const TextTable& text, const Json& values)
    : QDialog(parent), _t(text) {
  make_window_modal(*this);
  setWindowTitle(_t.text("audio_settings_title", QStringLiteral("Audio Capture Settings")));
  resize(DIALOG_SIZE);
  place_over_parent_when_shown(*this);

  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout();
  grid->setContentsMargins(12, 12, 12, 12);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(10);
  root->addLayout(grid, 1);

  const AudioCaptureSettings defaults;
  // The defaults set here are only a start; show_values below replaces them. The boxes have no
  // parent until the grid takes them in and makes the dialog their owner.
  for (const AudioRealField& field : AUDIO_REAL_FIELDS)
    this->*field.spin = _make_double(field.minimum, field.maximum, field.step, defaults.*field.setting);
  spin_smoothing = new QSpinBox();
  spin_smoothing->setRange(SMOOTHING_MIN, SMOOTHING_MAX);
  cmb_average_mode = new QComboBox();
  for (const char* mode : AVERAGE_MODES)
    cmb_average_mode->addItem(_t.text(std::string("audio_mode_") + mode, capitalised(mode)), QString::fromLatin1(mode));
  // Has to come after all seven controls exist, because it writes to each of them through the
  // member pointers.
  show_values(values);

  // Text key, English fallback and control, from top to bottom. The array copies the control
  // pointers, so it must be filled after they are created.
  const std::array<std::tuple<const char*, const char*, QWidget*>, 7> rows{{
      {"audio_amplitude", "Amplitude", spin_amplitude},
      {"audio_smoothing", "Average Size", spin_smoothing},
      {"audio_decay", "Decay", spin_decay},
      {"audio_normalize_offset", "Normalize Offset", spin_normalize_offset},
      {"audio_normalize_ratio", "Normalize Ratio", spin_normalize_ratio},
      {"audio_filter_constant", "Filter Constant", spin_filter_constant},
      {"audio_average_mode", "Average Mode", cmb_average_mode},
  }};
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const auto& [label_key, english, control] = rows[static_cast<size_t>(r)];
    grid->addWidget(new QLabel(_t.text(label_key, qtext(english))), r, 0);
    grid->addWidget(control, r, 1);
  }

  btn_reset = new QPushButton(_t.text("audio_reset_defaults", QStringLiteral("Restore Defaults")));
  btn_ok = new QPushButton(_t.text("save", QStringLiteral("Save")));
  btn_cancel = new QPushButton(_t.text("cancel", QStringLiteral("Cancel")));
  // Resetting leaves the dialog open, while the other two buttons end exec with Accepted or
  // Rejected.
  connect(btn_reset, &QPushButton::clicked, this, [this] { _reset_defaults(); });
  connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(btn_reset);
  buttons->addStretch();
  buttons->addWidget(btn_cancel);
  buttons->addWidget(btn_ok);
  root->addLayout(buttons);

  // Joined into one sheet because a second setStyleSheet call would replace the first.
  setStyleSheet(QString::fromLatin1(AUDIO_DIALOG_STYLE) + spin_arrow_rules() + combo_arrow_rules());
}

void AudioSettingsDialog::reopen(const Json& values) {
  // Emptied first, the spin boxes' editors keep neither the caret nor the undo steps of the last
  // opening.
  for (QAbstractSpinBox* spin : findChildren<QAbstractSpinBox*>()) spin->clear();
  show_values(values);
  // The focus goes where a new dialog's would (the first control), so Enter presses the same button.
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  resize(DIALOG_SIZE);
}

// Out-of-range numbers are pulled to the nearest limit: a decay of 1.5 shows as 0.98, an amplitude
// of 0 as 0.05. The map itself stays unchanged.
void AudioSettingsDialog::show_values(const Json& values) {
  const AudioCaptureSettings defaults;
  for (const AudioRealField& field : AUDIO_REAL_FIELDS) {
    // A present zero is a value; only a missing key (or an unreadable value) takes the default.
    const double value = finite_or(record_value(values, field.key, defaults.*field.setting), defaults.*field.setting);
    (this->*field.spin)->setValue(clamp_value(value, field.minimum, field.maximum));
  }
  // Missing, null, zero and empty all mean the default average size.
  const Json smoothing = record_value(values, "smoothing", defaults.smoothing);
  // The test for zero comes before the clamp, which would otherwise turn 0 into 1 instead of the
  // default. A size of 200 becomes 64.
  spin_smoothing->setValue(truth_value(smoothing) ? static_cast<int>(clamp_to_int(
                                                        finite_or(smoothing, defaults.smoothing), SMOOTHING_MIN,
                                                        SMOOTHING_MAX))
                                                  : defaults.smoothing);
  // Selects by the stored word, not by the translated label the user sees.
  select_data(*cmb_average_mode, qtext(text_of(record_value(values, "average_mode", defaults.average_mode))));
}

// The range and decimals are set before the value, because setValue rounds and bounds by those in
// force at that moment. The box is returned without a parent, so the caller must place it in a
// layout or own it.
QDoubleSpinBox* AudioSettingsDialog::_make_double(double minimum, double maximum, double step, double value) {
  auto* spin = new QDoubleSpinBox();
  spin->setRange(minimum, maximum);
  spin->setDecimals(2);
  spin->setSingleStep(step);
  spin->setValue(clamp_value(value, minimum, maximum));
  return spin;
}

void AudioSettingsDialog::_reset_defaults() {
  // The record's own defaults: no analyser and no audio stream is needed to know them.
  const AudioCaptureSettings defaults;
  // Only the controls change: Cancel after a reset still discards everything, and Save is needed
  // to hand the defaults back.
  for (const AudioRealField& field : AUDIO_REAL_FIELDS) (this->*field.spin)->setValue(defaults.*field.setting);
  spin_smoothing->setValue(defaults.smoothing);
  select_data(*cmb_average_mode, qtext(defaults.average_mode));
}

Json AudioSettingsDialog::values() const {
  // Rounding removes binary remainders, so 0.30000000000000004 is written as 0.3.
  const auto hundredths = [](const QDoubleSpinBox* spin) { return round_decimals(spin->value(), 2); };
  Json out = Json::object();
  out["amplitude"] = hundredths(spin_amplitude);
  out["smoothing"] = spin_smoothing->value();
  out["decay"] = hundredths(spin_decay);
  out["normalize_offset"] = hundredths(spin_normalize_offset);
  out["normalize_ratio"] = hundredths(spin_normalize_ratio);
  out["filter_constant"] = hundredths(spin_filter_constant);
  // With no item selected the data is an invalid variant, which turns into an empty string and so
  // into "binning" below.
  const QString mode = cmb_average_mode->currentData().toString();
  out["average_mode"] = mode.isEmpty() ? std::string("binning") : mode.toStdString();
  return out;
}

std::optional<Json> run_audio_settings_dialog(QWidget* parent, const TextTable& text, const Json& values,
                                              QPointer<AudioSettingsDialog>& kept) {
  // Lives until the function returns, so a dialog it holds is still there for exec and for reading
  // the values.
  std::unique_ptr<AudioSettingsDialog> unowned;
  const QPointer<AudioSettingsDialog> dialog = &dialog_for_opening(
      kept, unowned, parent, text, values, [&] { return std::make_unique<AudioSettingsDialog>(parent, text, values); });
  // exec runs its own event loop, in which the dialog can be destroyed, for instance along with
  // its parent. The QPointer is then null, so it is tested after exec and before the values are
  // read.
  if (dialog->exec() != QDialog::Accepted || !dialog) return std::nullopt;
  return dialog->values();
}

}  // namespace brilvane
