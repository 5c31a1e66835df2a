#include "ui/dialogs/audio_settings_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "engine/audio_capture_settings.h"
#include "ui/text/text_catalog.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

const TextTable& english_audio() { return I18N().at("en-US"); }

const Json DEFAULT_SEVEN = {{"amplitude", 1.0},       {"smoothing", 8},         {"decay", 0.8},
                            {"normalize_offset", 0.04}, {"normalize_ratio", 0.5}, {"filter_constant", 1.0},
                            {"average_mode", "binning"}};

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
    ASSERT_EQ(grid->rowCount(), 7);
    EXPECT_EQ(qobject_cast<QLabel*>(grid->itemAtPosition(1, 0)->widget())->text(), t.text("audio_smoothing"));
    EXPECT_EQ(grid->itemAtPosition(1, 1)->widget(), dialog.spin_smoothing);
    EXPECT_EQ(grid->itemAtPosition(6, 1)->widget(), dialog.cmb_average_mode);

    const TextTable empty;
    AudioSettingsDialog bare(nullptr, empty, Json::object());
    EXPECT_EQ(bare.cmb_average_mode->itemText(1), "Mean");
    EXPECT_EQ(bare.btn_reset->text(), "Restore Defaults");
  });
}

}  // namespace
}  // namespace brilvane
