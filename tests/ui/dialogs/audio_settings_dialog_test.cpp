/*
 * Drives the audio settings dialog from outside: hands it a JSON map, reads back what its controls
 * hold and compares the two. The first tests build a dialog directly and look at defaults,
 * rounding, clamping, the reset button and the texts. The last one goes through
 * run_audio_settings_dialog, which blocks in a modal loop, so its actions are queued on a zero
 * timer before the call. The caller's QPointer carries the kept dialog from one opening to the
 * next.
 */
#include "ui/dialogs/audio_settings_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>
#include <optional>

#include "engine/audio_capture_settings.h"
#include "ui/event_loop.h"
#include "ui/text/text_catalog.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

const TextTable& english_audio() { return I18N().at("en-US"); }

// What an empty map must show. Json compares numbers by value, so 8 would also equal 8.0 here;
// that smoothing comes back as a whole number is checked separately.
const Json DEFAULT_SEVEN = {{"amplitude", 1.0},       {"smoothing", 8},         {"decay", 0.8},
                            {"normalize_offset", 0.04}, {"normalize_ratio", 0.5}, {"filter_constant", 1.0},
                            {"average_mode", "binning"}};

// The dialog is a temporary that is not shown: the constructor fills the controls from the map,
// values() reads them back, and the dialog is gone when the statement ends.
Json values_for(const Json& settings) { return AudioSettingsDialog(nullptr, english_audio(), settings).values(); }

TEST(AudioSettingsDialog, AnEmptyMapShowsTheDefaultsAndValuesReturnsExactlySevenEntries) {
  BRILVANE_WIDGET_TEST([] {
    AudioSettingsDialog dialog(nullptr, english_audio(), Json::object());
    EXPECT_EQ(dialog.values(), DEFAULT_SEVEN);
    EXPECT_EQ(dialog.cmb_average_mode->currentText(), "Binning");
    EXPECT_EQ(dialog.windowTitle(), "Audio Capture Settings");
    EXPECT_TRUE(dialog.isModal());

    // The caller's ten fields: the seven come back rounded, the three music fields do not.
    AudioCaptureSettings settings;
    settings.amplitude = 2.345;
    settings.smoothing = 12;
    settings.average_mode = "peak";
    settings.music_intensity = 3.0;
    const Json seven = values_for(settings.to_json());
    // Ten fields go in and seven come out, so a caller has to merge the result into its settings;
    // replacing them with it would lose the three music fields.
    EXPECT_EQ(seven.size(), 7u);
    EXPECT_EQ(seven["amplitude"], 2.35);
    EXPECT_TRUE(seven["smoothing"].is_number_integer());
    EXPECT_EQ(seven["smoothing"], 12);
    EXPECT_EQ(seven["average_mode"], "peak");
    EXPECT_FALSE(seven.contains("music_intensity"));
  });
}

TEST(AudioSettingsDialog, ValuesOutsideTheRangesAreShownClamped) {
  BRILVANE_WIDGET_TEST([] {
    struct Case {
      Json settings;
      const char* key;
      Json shown;
    };
    // Out of range goes to the nearer limit: amplitude 9 shows 5.0 and smoothing -3 shows 1. Zero
    // depends on the field: for smoothing it counts as not given and shows the default 8,
    // amplitude lifts it to 0.05, and decay and normalize_offset keep it. A fraction is cut, not
    // rounded (12.7 shows 12), and a mode must match exactly, without other case or spaces, or
    // binning is shown.
    const std::vector<Case> cases = {
        {{{"amplitude", 9}}, "amplitude", 5.0},          {{{"decay", 1.5}}, "decay", 0.98},
        {{{"smoothing", 100}}, "smoothing", 64},        {{{"smoothing", -3}}, "smoothing", 1},
        {{{"smoothing", 0}}, "smoothing", 8},           {{{"smoothing", nullptr}}, "smoothing", 8},
        {{{"smoothing", 12.7}}, "smoothing", 12},       {{{"amplitude", 0}}, "amplitude", 0.05},
        {{{"decay", 0}}, "decay", 0.0},                 {{{"normalize_offset", 0.0}}, "normalize_offset", 0.0},
        {{{"normalize_ratio", 3}}, "normalize_ratio", 2.0}, {{{"filter_constant", 0.01}}, "filter_constant", 0.1},
        {{{"average_mode", "PEAK"}}, "average_mode", "binning"}, {{{"average_mode", "mean"}}, "average_mode", "mean"},
        {{{"average_mode", " peak"}}, "average_mode", "binning"},
    };
    for (const Case& c : cases) EXPECT_EQ(values_for(c.settings)[c.key], c.shown) << c.settings.dump();
  });
}

TEST(AudioSettingsDialog, RestoreDefaultsResetsEveryControlAndKeepsTheDialogOpen) {
  BRILVANE_WIDGET_TEST([] {
    AudioSettingsDialog dialog(nullptr, english_audio(),
                               {{"amplitude", 3.0}, {"smoothing", 30}, {"decay", 0.1}, {"normalize_offset", 0.3},
                                {"normalize_ratio", 1.5}, {"filter_constant", 3.0}, {"average_mode", "mean"}});
    dialog.show();
    // Decay goes to 0 first, a value the control accepts, so the reset is also tried from a
    // control standing at zero.
    dialog.spin_decay->setValue(0.0);
    dialog.btn_reset->click();
    EXPECT_EQ(dialog.values(), DEFAULT_SEVEN);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    dialog.btn_cancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    AudioSettingsDialog zero(nullptr, english_audio(), Json::object());
    zero.spin_decay->setValue(0.0);
    zero.btn_ok->click();
    EXPECT_EQ(zero.result(), QDialog::Accepted);
    EXPECT_EQ(zero.values()["decay"], 0.0) << "the dialog itself does not replace a zero";
  });
}

TEST(AudioSettingsDialog, RowsAndTextsComeFromTheTable) {
  BRILVANE_WIDGET_TEST([] {
    AudioSettingsDialog dialog(nullptr, I18N().at("zh-CN"), Json::object());
    const TextTable& t = I18N().at("zh-CN");
    EXPECT_EQ(dialog.windowTitle(), t.text("audio_settings_title"));
    EXPECT_EQ(dialog.btn_reset->text(), t.text("audio_reset_defaults"));
    EXPECT_EQ(dialog.cmb_average_mode->itemText(2), t.text("audio_mode_peak"));
    auto* grid = dialog.findChild<QGridLayout*>();
    ASSERT_NE(grid, nullptr);
    // One row for each control, label in column 0 and control in column 1. A row put in between
    // would move smoothing from row 1 or the average mode from row 6.
    ASSERT_EQ(grid->rowCount(), 7);
    EXPECT_EQ(qobject_cast<QLabel*>(grid->itemAtPosition(1, 0)->widget())->text(), t.text("audio_smoothing"));
    EXPECT_EQ(grid->itemAtPosition(1, 1)->widget(), dialog.spin_smoothing);
    EXPECT_EQ(grid->itemAtPosition(6, 1)->widget(), dialog.cmb_average_mode);

    // With no entries in the table the dialog falls back on built-in English texts instead of
    // showing blanks.
    const TextTable empty;
    AudioSettingsDialog bare(nullptr, empty, Json::object());
    EXPECT_EQ(bare.cmb_average_mode->itemText(1), "Mean");
    EXPECT_EQ(bare.btn_reset->text(), "Restore Defaults");
  });
}

// QAbstractSpinBox keeps its line edit protected, so the editor is looked up as a child object.
// The result is dereferenced unchecked: the spin box must still have its editor.
QLineEdit& editor_of(QAbstractSpinBox& spin) { return *spin.findChild<QLineEdit*>(); }

// What a user meets when a dialog comes up: where the keyboard is, which button Enter presses, and
// where the first field's caret stands and whether it has anything to undo.
struct KeyboardStart {
  QWidget* focus = nullptr;
  QPushButton* enter = nullptr;
  int caret = -1;
  bool undo = false;
  // Widgets are compared by address, so a comparison makes sense only between openings of one and
  // the same dialog object.
  bool operator==(const KeyboardStart&) const = default;
};

KeyboardStart keyboard_start(AudioSettingsDialog& dialog) {
  // Activation and focus arrive as events after the window is shown, so the loop has to run before
  // they can be read. On a timeout focus may still be null, which the caller checks for the first
  // opening.
  test::process_until(5000, [&] { return dialog.isActiveWindow() && QApplication::focusWidget() != nullptr; });
  const QLineEdit& first = editor_of(*dialog.spin_amplitude);
  KeyboardStart start{QApplication::focusWidget(), nullptr, first.cursorPosition(), first.isUndoAvailable()};
  // Qt makes an auto-default button the default one when it takes the focus, so this answer
  // depends on where the last opening left the focus.
  for (QPushButton* button : {dialog.btn_reset, dialog.btn_cancel, dialog.btn_ok})
    if (button->isDefault()) start.enter = button;
  return start;
}

// The window keeps one dialog and each opening finds it as a new one would be: the values handed
// in (never the cancelled edits of the last opening), the first size, the keyboard where a new
// dialog has it; another language makes another dialog, and without a parent none is kept.
TEST(AudioSettingsDialog, EachOpeningOfTheKeptDialogStartsAfresh) {
  BRILVANE_WIDGET_TEST([] {
    QWidget window;
    window.show();
    QPointer<AudioSettingsDialog> kept;
    const auto open = [&](const Json& values, const std::function<void(AudioSettingsDialog&)>& while_open,
                          const TextTable& text) {
      // Queued before the blocking call and run by the dialog's own modal loop. Capturing by
      // reference holds because this lambda's arguments live until run_audio_settings_dialog
      // returns.
      QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<AudioSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        while_open(*dialog);
      });
      return run_audio_settings_dialog(&window, text, values, kept);
    };
    // Three keys are left out on purpose: normalize_offset, normalize_ratio and filter_constant
    // then show their defaults, which the second opening has to bring back too.
    const Json settings = {{"amplitude", 2.5}, {"smoothing", 12}, {"decay", 0.5}, {"average_mode", "mean"}};

    QPointer<AudioSettingsDialog> first;
    Json shown;
    QSize first_size;
    KeyboardStart first_keys;
    const std::optional<Json> cancelled = open(
        settings,
        [&](AudioSettingsDialog& dialog) {
          first = &dialog;
          shown = dialog.values();
          first_size = dialog.size();
          first_keys = keyboard_start(dialog);
          QLineEdit& typed = editor_of(*dialog.spin_amplitude);  // "2.50" typed over to "2.550"
          typed.setCursorPosition(2);
          typed.insert("5");
          // From here each of the seven controls is moved off the value it showed, so one that is
          // not refilled at the next opening makes the comparison with `shown` fail.
          dialog.spin_amplitude->setValue(4.0);
          dialog.spin_smoothing->setValue(30);
          dialog.spin_decay->setValue(0.1);
          dialog.spin_normalize_offset->setValue(0.3);
          dialog.spin_normalize_ratio->setValue(1.5);
          dialog.spin_filter_constant->setValue(3.0);
          dialog.cmb_average_mode->setCurrentIndex(2);
          dialog.resize(first_size + QSize(120, 80));
          dialog.btn_cancel->setFocus();  // as a click on it leaves the focus
          dialog.btn_cancel->click();
        },
        english_audio());
    EXPECT_FALSE(cancelled.has_value());
    EXPECT_EQ(shown["amplitude"], 2.5);
    EXPECT_NE(first_keys.focus, nullptr);

    const std::optional<Json> saved = open(
        settings,
        [&](AudioSettingsDialog& dialog) {
          EXPECT_EQ(first.data(), &dialog) << "the dialog of the first opening";
          EXPECT_EQ(dialog.values(), shown) << "the values handed in, not the cancelled edits";
          EXPECT_EQ(dialog.size(), first_size);
          EXPECT_TRUE(keyboard_start(dialog) == first_keys) << "the keyboard starts where it did";
          dialog.spin_smoothing->setValue(20);
          dialog.btn_ok->click();
        },
        english_audio());
    // Guards the dereferences below. Smoothing is the edit just made, 12 to 20; the mode is the
    // "mean" handed in, not the "peak" chosen in the cancelled opening.
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ((*saved)["smoothing"], 20);
    EXPECT_EQ((*saved)["average_mode"], "mean");

    const TextTable& german = I18N().at("de-DE");
    open(
        settings,
        [&](AudioSettingsDialog& dialog) {
          EXPECT_TRUE(first.isNull()) << "another dialog: the English one is gone";
          EXPECT_EQ(dialog.windowTitle(), german.text("audio_settings_title"));
          EXPECT_EQ(dialog.values(), shown);
          dialog.btn_cancel->click();
        },
        german);
    EXPECT_EQ(kept->parentWidget(), &window);

    QPointer<AudioSettingsDialog> unowned;
    // Ends the dialog from inside its own loop; without this the call below would not return.
    QTimer::singleShot(0, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    EXPECT_FALSE(run_audio_settings_dialog(nullptr, english_audio(), settings, unowned).has_value());
    EXPECT_TRUE(unowned.isNull()) << "without a parent the dialog lasts one opening";
  });
}

}  // namespace
}  // namespace brilvane
