// Applying a language to the window's widgets, with real widgets on an offscreen application and a
// host that records the window operations the step calls.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>
#include <QWidget>
#include <iostream>
#include <memory>

#include "ui/application_child.h"
#include "ui/text/captions.h"
#include "ui/text/scene_tables.h"
#include "ui/text/text_catalog.h"
#include "ui/text/texted_window.h"
#include "ui/text/window_texts.h"
#include "utils/build_info.h"

namespace brilvane {
namespace {

// Collects failed checks and prints them, so a failing child says what went wrong.
class WidgetChecks {
 public:
  // Counts a failure and goes on, so one run of the child lists every failed check instead of
  // stopping at the first.
  void operator()(bool ok, const std::string& what) {
    if (ok) return;
    std::cerr << "failed: " << what << "\n";
    ++failures_;
  }
  void equal(const QString& actual, const QString& expected, const std::string& what) {
    (*this)(actual == expected, what + ": \"" + actual.toStdString() + "\" != \"" + expected.toStdString() + "\"");
  }
  // The lambda returns this as the child's outcome: 0 when no check failed, otherwise 1, however
  // many did.
  int result() const { return failures_ == 0 ? 0 : 1; }

 private:
  int failures_ = 0;
};

TEST(WindowTexts, GermanTextsReachEveryWidgetAndTheHostRunsInOrder) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    WidgetChecks check;
    test::TextedWindow w;
    w.capture_source_combo.setCurrentIndex(3);
    // Selected before the counter is connected, so this change is not counted and palette_changes
    // shows only what the language step causes.
    w.scene_palette_combo.setCurrentIndex(2);
    int palette_changes = 0;
    QObject::connect(&w.scene_palette_combo, &QComboBox::currentIndexChanged, [&] { ++palette_changes; });
    // The language setting below is "system", so the texts depend on this injected locale instead
    // of on the machine running the test. "de_AT" has to lead to the German table although the
    // region is not Germany.
    const LocaleSource german = [] { return std::string("de_AT"); };
    // With both flags true the step asks the host for the output placeholder and gives the debug
    // button its "hide" caption. The next test passes both as false and gets the output refresh
    // and the "show" caption.
    _apply_i18n(w.widgets(), {"system", "pc", true, true}, w, german);

    check.equal(w.window.windowTitle(),
                "Brilvane " + qtext(load_build_variant().display_name) + " " + qtext(APP_VERSION) + " build " +
                    qtext(BUILD_DATE),
                "title");
    check.equal(w.settings.toolTip(), "Einstellungen", "settings tip");
    check.equal(w.devices.text(), qtext("Geräte"), "devices");
    check.equal(w.scan_pc.text(), "Scan Devices", "scan text");
    check.equal(w.scan_pc.toolTip(), "Scan Devices", "scan tip");
    check.equal(w.scan_wireless.toolTip(), "Scan Devices (TODO)", "wireless scan tip");
    check.equal(w.control_all.text(), qtext("Alle Geräte steuern"), "control all");
    check.equal(w.tabs["card"]->text(), "Colour Card", "palette tab");
    check.equal(w.combos["berry_pop"]->toolTip(), "Berry Pop", "combination tip");
    check.equal(w.audio_output.text(), qtext("Audiogerät"), "audio output");
    check.equal(w.audio_settings.text(), "Audio Settings", "audio settings");
    check.equal(w.debug_toggle.text(), "Debug ausblenden", "debug toggle");
    check.equal(w.env_check.text(), qtext("Umgebung prüfen"), "environment check");
    check.equal(w.auto_diag.text(), "Auto Diagnose", "auto diagnosis from English");
    check.equal(w.presets["rock"]->text(), "Rock-Impuls", "preset");
    check.equal(w.rb_screen.text(), "Bildschirm", "screen mode");
    check.equal(w.sample_mode_combo.itemText(0), "Full", "sample mode");
    // The combo holds a single choice, so it is expected to be disabled, with the caption repeated
    // as its tooltip.
    check(!w.sample_mode_combo.isEnabled() && w.sample_mode_combo.toolTip() == "Full", "sample mode state");
    check.equal(w.capture_source_combo.itemText(2), "Stable - X11 GetImage", "capture item");
    check(w.capture_source_combo.currentIndex() == 3, "capture source kept");
    check.equal(w.audio_source_combo.itemText(0), "Controller-Mikrofon", "mic item");
    // The combo started on "mic" at index 0; the "pc" in the state moves it to index 1.
    check(w.audio_source_combo.currentIndex() == 1, "pc selected");
    check.equal(w.scene_speed.text(), "Geschwindigkeit", "scene speed label");
    check.equal(w.scene_group_combo.itemText(0), "Stimmung", "scene group");
    check.equal(w.scene_mode_combo.itemText(1), "Atmen", "scene mode item");
    check.equal(w.scene_palette_combo.itemText(7), "Cyber Blue", "scene palette item");
    // Both halves matter: an unchanged index alone would not reveal a change away and back, which
    // would have emitted signals to listeners.
    check(palette_changes == 0 && w.scene_palette_combo.currentIndex() == 2, "palette renamed silently");
    check.equal(w.music_preview_title.text(), "Music Preview", "music preview title");
    check(w.rebuilt_mode == "wave" && w.rebuilt_style == "flow", "styles rebuilt for the current mode and style");
    // Compares the whole log, so a missing, extra, repeated or reordered call fails. A deliberate
    // change to the sequence in the language step has to be made here too.
    check(w.calls == std::vector<std::string>{"logo", "effect_labels", "audio_caps", "output_placeholder", "styles",
                                              "device_names", "palette_preview", "scene_preview", "music_preview",
                                              "cards"},
          "host call order");
    return check.result();
  });
}

// Starts from data the tables do not cover and checks which fallback each widget gets, then
// applies a second language to the same window.
TEST(WindowTexts, SelectionsFollowTheStateAndUnknownDataFallsBack) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    WidgetChecks check;
    test::TextedWindow w;
    w.control_all.setChecked(true);
    w.capture_source_combo.addItem("x11", "x11");
    // Index 4 is the "x11" item just appended after the four known sources. After the step the
    // selection is back on index 0, unlike the known "gdi" in the test above, which was kept.
    w.capture_source_combo.setCurrentIndex(4);
    // "pc" moves up to index 0. The state still asks for "mic", which is no longer in the list, so
    // the selection has to settle on the item that is left.
    w.audio_source_combo.removeItem(0);  // the controller has no microphone
    // The key "s9" has no caption, so the item must keep the text given here. It is read back at
    // index 5, behind the five speeds of the table.
    w.scene_speed_combo.addItem("own text", "s9");
    // With index -1 the combo has no current data, which leads to the fallback mode "wave" in the
    // recorded rebuild.
    w.scene_mode_combo.setCurrentIndex(-1);
    // Removes one button while the preset table still lists it; the step has to pass over the gap
    // and still caption the others, such as "rock".
    w.presets.erase("edm");
    _apply_i18n(w.widgets(), {"zh-TW", "mic", false, false}, w);

    check.equal(w.control_all.text(), qtext("取消控制所有裝置"), "cancel control all");
    check(w.capture_source_combo.currentIndex() == 0, "unknown capture source gives index 0");
    check(w.audio_source_combo.currentIndex() == 0 && w.audio_source_combo.currentData() == "pc", "pc without mic");
    check.equal(w.scene_speed_combo.itemText(5), "own text", "option without caption keeps its text");
    check.equal(w.presets["rock"]->text(), qtext("搖  搖滾脈衝"), "traditional glyph and name");
    check.equal(w.rb_music.text(), qtext("音樂"), "mode");
    check.equal(w.debug_toggle.text(), qtext("顯示偵錯"), "debug toggle");
    check(w.rebuilt_mode == "wave", "styles of wave without a current mode");
    check(std::find(w.calls.begin(), w.calls.end(), "output_refresh") != w.calls.end(), "outputs listed again");

    // An empty combo has no index 0 to fall back to, so the expected selection is -1.
    w.audio_source_combo.clear();
    _apply_i18n(w.widgets(), {"en-US", "mic", false, false}, w);
    check(w.audio_source_combo.currentIndex() == -1, "no audio items, nothing selected");
    check.equal(w.control_all.text(), "Cancel All Control", "caption follows the checked state");
    w.control_all.setChecked(false);
    // Calls the caption helper directly with the English table, showing that the caption can be
    // renewed after a toggle without applying the whole language again.
    _update_control_all_button_text(w.control_all, I18N().at("en-US"));
    check.equal(w.control_all.text(), "Control All Devices", "unchecked caption");
    return check.result();
  });
}

TEST(WindowTexts, MissingOptionalWidgetsAreSkippedAndMissingRequiredOnesStopTheStep) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    WidgetChecks check;
    test::TextedWindow w;
    LanguageWidgets widgets = w.widgets();
    // reset() leaves no map at all, which is a different case from a map that is present but lacks
    // a key.
    widgets.palette_tab_buttons.reset();
    widgets.palette_combo_buttons.reset();
    widgets.music_preview_title = nullptr;
    _apply_i18n(widgets, {"fr-FR", "pc", true, false}, w);
    check.equal(w.devices.text(), "Appareils", "applied without optional widgets");

    test::TextedWindow broken;
    LanguageWidgets missing = broken.widgets();
    // Only the pointer is cleared; the button itself still exists in the fixture. The step must
    // throw a runtime_error whose message contains the field's name.
    missing.rb_music = nullptr;
    try {
      _apply_i18n(missing, {"it-IT", "pc", true, false}, broken);
      check(false, "a missing mode button is reported");
    } catch (const std::runtime_error& error) {
      check(std::string(error.what()).find("rb_music") != std::string::npos, "error names the widget");
    }
    // The step does not roll back. The device label is written before the mode buttons are reached
    // and keeps its Italian text, while rb_palette, which comes after rb_music, keeps the empty
    // text of a new button.
    check.equal(broken.devices.text(), "Dispositivi", "earlier steps stay done");
    check.equal(broken.rb_palette.text(), "", "later steps not done");
    return check.result();
  });
}

// These helpers work on text tables alone, so the test runs without the application child that the
// widget tests need.
TEST(WindowTexts, TitleAndThemeOptionsFallBackToTheProductAndTheKeys) {
  const QString suffix = " " + qtext(APP_VERSION) + " build " + qtext(BUILD_DATE);
  TextTable blank_title;
  // A title made only of spaces and tabs counts as missing, just like the absent key in the empty
  // table below.
  blank_title.set("title", "  \t");
  EXPECT_EQ(_window_title_text(blank_title, "Full"), "Brilvane Full" + suffix);
  EXPECT_EQ(_window_title_text(TextTable(), "Lite"), "Brilvane Lite" + suffix);
  // The variant is the build's, not a word of the name.
  EXPECT_EQ(_window_title_text(I18N().at("ja-JP"), "Full"), "Brilvane Full" + suffix);
  TextTable one_theme;
  // Only one theme gets a caption. The others fall back to their key with the first letter of each
  // word raised and the underscore kept: "rainbow_flux" becomes "Rainbow_Flux".
  one_theme.set("bg_theme_aurora", "Polar");
  const auto options = _background_theme_options(one_theme);
  // ASSERT stops the test here on a wrong size, because the lines below index up to 9.
  ASSERT_EQ(options.size(), 10u);
  EXPECT_EQ(options[0].label, "Polar");
  EXPECT_EQ(options[5].label, "Neon_Nova");
  EXPECT_EQ(options[9].key, "rainbow_flux");
  EXPECT_EQ(options[9].label, "Rainbow_Flux");
  EXPECT_EQ(_background_theme_options(I18N().at("zh-TW"))[7].label, qtext("电能风暴"));
}

// The fonts the setup installs draw every language's script and the gear glyphs of the buttons
// (a glyph index 0 is the font's "missing" box).
TEST(WindowTexts, InstalledFontsCoverEveryScriptAndTheGearGlyphs) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    WidgetChecks check;
    const char* samples[] = {"设置 设备", "設定 裝置", "デバイスをスキャン", "장치 검색", "Русский", "Türkçe ğış",
                             "Français é", "\u26ed", "\u2699", "\u2192"};
    for (const char* sample : samples) {
      QTextLayout layout(qtext(sample), QFontDatabase::systemFont(QFontDatabase::GeneralFont));
      layout.beginLayout();
      // Glyph runs exist only for text that has been laid out in a line, so this has to come
      // before glyphRuns().
      layout.createLine();
      layout.endLayout();
      bool drawn = true;
      // Qt may take characters the system font lacks from other fonts, which splits the text into
      // several runs. A single glyph 0 in one of them fails the sample.
      for (const QGlyphRun& run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes()) drawn = drawn && glyph != 0;
      check(drawn, std::string("no font draws ") + sample);
    }
    return check.result();
  });
}

}  // namespace
}  // namespace brilvane
