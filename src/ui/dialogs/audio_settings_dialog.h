#pragma once
// AudioSettingsDialog: the modal dialog in which the user edits seven of the audio analyser's
// capture settings (amplitude, average size, decay, normalize offset and ratio, filter constant,
// average mode). It works on a copy: the map handed in is only read, and `values` hands back the
// seven edited values after Save. It applies and stores nothing; the caller coerces, applies and
// saves. Run with `exec` and read once when accepted; the window keeps one dialog between openings
// and sets it afresh with `reopen` (see kept_dialog.h).
//
// Values outside a field's range are shown clamped; a missing key takes the field's default.
// GUI thread only.
#include <QDialog>
#include <QPointer>
#include <optional>

#include "ui/text/text_table.h"
#include "utils/json_convert.h"

class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;

namespace brilvane {

class AudioSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // `text` is borrowed and must outlive the dialog; `values` is a map of AudioCaptureSettings
  // fields (other keys are ignored).
  AudioSettingsDialog(QWidget* parent, const TextTable& text, const Json& values);

  // A spin box with two decimals, the range `minimum` .. `maximum`, the step `step` and `value`
  // clamped into the range.
  static QDoubleSpinBox* _make_double(double minimum, double maximum, double step, double value);

  // Sets the dialog up for another opening as the constructor leaves it: the controls show
  // `values` (their editors with the caret at the start and nothing to undo), the focus goes where
  // a new dialog's goes, and the dialog has its first size again.
  void reopen(const Json& values);

  // Restore Defaults: the controls take the capture settings' defaults; the dialog stays open.
  void _reset_defaults();

  // Exactly seven entries in field order: the five reals rounded to 2 decimals, `smoothing` a whole
  // number, `average_mode` the chosen mode ("binning" when none).
  Json values() const;

  const TextTable& _t;
  QDoubleSpinBox* spin_amplitude = nullptr;
  QSpinBox* spin_smoothing = nullptr;
  QDoubleSpinBox* spin_decay = nullptr;
  QDoubleSpinBox* spin_normalize_offset = nullptr;
  QDoubleSpinBox* spin_normalize_ratio = nullptr;
  QDoubleSpinBox* spin_filter_constant = nullptr;
  QComboBox* cmb_average_mode = nullptr;
  QPushButton* btn_reset = nullptr;
  QPushButton* btn_ok = nullptr;
  QPushButton* btn_cancel = nullptr;

 private:
  // Every control set from `values`.
  void show_values(const Json& values);
};

// The audio settings button: shows the dialog over `parent` with `values` and returns the seven
// edited values when it is saved, none when it is cancelled or closed. The dialog stays in `kept`
// for the next opening (see dialog_for_opening).
std::optional<Json> run_audio_settings_dialog(QWidget* parent, const TextTable& text, const Json& values,
                                              QPointer<AudioSettingsDialog>& kept);

}  // namespace brilvane
