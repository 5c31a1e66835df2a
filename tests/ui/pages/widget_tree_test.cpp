// The window's widget tree as the builders leave it: every named member, object names, item data
// and order, the initial checks and the sizes of the full tier, read right after construction.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>

#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/pages/page_geometry.h"
#include "ui/widgets/card_frame.h"
#include "ui/widgets/color_palette_widget.h"
#include "ui/widgets/fit_text_label.h"
#include "ui/widgets/no_wheel_scroll_area.h"
#include "ui/widgets/palette_swatch_button.h"
#include "ui/widgets/visual_mapped_slider.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

// Collects the user data stored behind the entries, in entry order, not the captions on screen, so
// expectations built on it do not depend on the language. An empty combo gives an empty list, and
// data that cannot be turned into a string shows up as an empty string.
QStringList item_data(const QComboBox* combo) {
  QStringList data;
  for (int i = 0; i < combo->count(); ++i) data << combo->itemData(i).toString();
  return data;
}

// Pure arithmetic, so no application child is needed. Going from 16 to 17 presets opens one more
// row and adds 42 (166 to 208), and an empty grid still gets 6 rather than a negative height.
TEST(PageGeometry, PresetGridAndPaletteStackHeights) {
  EXPECT_EQ(music_preset_grid_height(16), 166);
  EXPECT_EQ(music_preset_grid_height(17), 208);
  EXPECT_EQ(music_preset_grid_height(0), 6);
  const std::map<std::string, int> nominal = {{"color", 162}, {"card", 120}, {"combo", 84}};
  // With 36 combinations in 18 columns there are 2 rows. Rows of 32 with gaps of 6 make 2 * 32 + 6
  // = 70, and the expected 74 holds 4 more. That is below the colour tab's nominal 162, so the
  // stack as a whole stays at 162.
  const PaletteStackHeights shipped = palette_stack_heights(36, 18, 32, 6, nominal);
  EXPECT_EQ(shipped.combo_rows, 2);
  EXPECT_EQ(shipped.combo_stack_h, 74);
  EXPECT_EQ(shipped.stack_fixed_h, 162);
  // Five rows need 5 * 32 + 4 * 6 + 4 = 188, which is more than 162: here the combinations set the
  // height of the whole stack.
  EXPECT_EQ(palette_stack_heights(90, 18, 32, 6, nominal).stack_fixed_h, 188);
  EXPECT_EQ(palette_stack_heights(72, 18, 32, 6, nominal).combo_stack_h, 150);
  EXPECT_EQ(palette_stack_heights(18, 18, 32, 6, nominal).combo_stack_h, 36);
  // Rows round up: 18 combinations fill one row exactly, and the 19th opens a second.
  EXPECT_EQ(palette_stack_heights(19, 18, 32, 6, nominal).combo_rows, 2);
  // No combinations still count as one row, 32 + 4 = 36, and an empty table of nominal heights
  // must be accepted, with the stack again coming out at 162.
  EXPECT_EQ(palette_stack_heights(0, 18, 32, 6, {}).combo_stack_h, 36);
  EXPECT_EQ(palette_stack_heights(0, 18, 32, 6, {}).stack_fixed_h, 162);
}

// The window is built but not shown here, so isVisible() would be false for each of its widgets.
// The checks ask isHidden() instead, which reads the widget's own flag. A failed check is counted
// and the test goes on; the count is what the child returns.
TEST(WidgetTree, LeftPanelHeaderModeRowAndPages) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    check(m.size() == QSize(1320, 820) && m.minimumSize() == QSize(1280, 760), "initial size and minimum");
    // Equal minimum and maximum mean a fixed width. The left panel's 360 and the right panel's
    // minimum of 860 add up to 1220, which fits in the window's minimum width of 1280.
    check(m.left_panel->minimumWidth() == 360 && m.left_panel->maximumWidth() == 360, "left panel width");
    check(m.left_layout->contentsMargins() == QMargins(20, 22, 20, 16) && m.left_layout->spacing() == 6,
          "left layout");
    check(m.right_panel->minimumWidth() == 860, "right panel minimum");
    check(m.right_layout->contentsMargins() == QMargins(16, 8, 16, 8) && m.right_layout->spacing() == 8,
          "right layout");
    check(m.brand_logo_wrap->objectName() == "brand_logo_wrap" && m.brand_logo_label->objectName() == "brand_logo_label",
          "logo names");
    // A label that no layout has sized yet may still report a default height, so a maximum of 92
    // is accepted in its place.
    check(m.brand_logo_label->height() == 92 || m.brand_logo_label->maximumHeight() == 92, "logo height");
    check(m.btn_scan_pc->objectName() == "scan_btn" && m.btn_scan_wireless_discovered->objectName() == "scan_btn" &&
              m.btn_scan_pc->maximumHeight() == 28,
          "scan buttons");
    check(!m.btn_scan_wireless_discovered->isEnabled(), "wireless scan disabled");
    for (QWidget* hidden : std::initializer_list<QWidget*>{m.lbl_wireless_discovered, m.btn_scan_wireless_discovered,
                                                            m.wireless_discovered_list, m.lbl_wireless_added,
                                                            m.wireless_added_list})
      check(hidden->isHidden(), "wireless widget hidden");
    for (QListWidget* list : {m.pc_list, m.wireless_discovered_list, m.wireless_added_list})
      check(list->selectionMode() == QAbstractItemView::MultiSelection, "list multi-selection");
    check(m.btn_control_all->objectName() == "control_all_btn" && m.btn_control_all->isCheckable() &&
              m.btn_control_all->isChecked(),
          "control all checked by default");
    check(m.btn_settings->objectName() == "settings_btn" && m.btn_settings->text() == QString::fromUtf8("\u26ed") &&
              m.btn_settings->minimumSize() == QSize(44, 44) && m.btn_settings->maximumSize() == QSize(44, 44),
          "settings button");

    // A button group lists its buttons in the order they were added, so the first and last
    // positions pin the order of adding. Exclusive means that checking one mode unchecks the one
    // before.
    const QList<QAbstractButton*> modes = m.mode_group->buttons();
    check(modes.size() == 4 && modes[0] == m.rb_screen && modes[3] == m.rb_scene && m.mode_group->exclusive(),
          "mode group order");
    // The keys are gathered in button order and compared as one list, so a swapped or missing
    // mode_key property fails even when the buttons themselves look right.
    QStringList keys;
    for (QToolButton* button : {m.rb_screen, m.rb_music, m.rb_palette, m.rb_scene}) {
      keys << button->property("mode_key").toString();
      check(button->objectName() == "mode_btn" && button->isCheckable() && button->autoRaise() &&
                button->toolButtonStyle() == Qt::ToolButtonTextUnderIcon && button->iconSize() == QSize(72, 72) &&
                button->minimumSize() == QSize(112, 118) && button->maximumHeight() == 118,
            "mode button settings");
    }
    check(keys == QStringList({"screen", "music", "palette", "scene"}), "mode keys");
    check(m.rb_screen->isChecked() && !m.rb_music->isChecked(), "screen checked");
    // Page 0 must agree with the checked screen button above; otherwise the window would start
    // with one mode marked and the page of another on show.
    check(m.mode_stack->count() == 4 && m.mode_stack->currentIndex() == 0 && m.mode_stack->minimumWidth() == 760,
          "mode stack");
    // Switching the policy off merely hides the bar, and a hidden scroll bar still reacts to the
    // wheel events the area passes on. A disabled widget does not take them, hence the check of
    // both.
    check(m.mode_scroll->objectName() == "mode_scroll" && m.mode_scroll->widget() == m.mode_stack &&
              m.mode_scroll->widgetResizable() &&
              m.mode_scroll->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
              !m.mode_scroll->verticalScrollBar()->isEnabled(),
          "mode scroll");

    // This order is not alphabetical (desk_ambient would come first), so the container has to keep
    // the order of insertion; a sorted map would fail here.
    check(m._device_cards.keys() ==
              std::vector<std::string>{"monitor_strip", "desk_ambient", "pc_peripheral", "wireless_sub"},
          "card order");
    for (const auto& [key, entry] : m._device_cards) {
      check(entry.card->objectName() == "device_card" && entry.card->minimumHeight() == 84, "card frame " + key);
      // The text key is derived from the card key: monitor_strip gives device_monitor_strip.
      // Renaming a card key therefore also changes which text its title looks up.
      check(entry.title_key == "device_" + key, "card title key " + key);
      check(entry.title->objectName() == "device_card_title" && entry.status->objectName() == "device_card_status" &&
                entry.detail->objectName() == "device_card_detail",
            "card line names " + key);
      // The flag and the widget's state are opposites and must move together: for desk_ambient
      // show_detail is false and the detail line is hidden, for the other cards it is true and the
      // line is not hidden.
      check(entry.show_detail == (key != "desk_ambient") && entry.detail->isHidden() == (key == "desk_ambient"),
            "card detail " + key);
      // On the other three cards install_btn is null, so code that walks the cards has to test it
      // before use.
      check((entry.install_btn != nullptr) == (key == "monitor_strip"), "install gear only on the strip " + key);
      // The style sheet picks the selected border by this dynamic property, so it has to match the
      // active group from the start.
      check(entry.card->property("selected").toBool() == (key == m._active_device_group), "selected card " + key);
    }
    QToolButton* gear = m._device_cards.at("monitor_strip").install_btn;
    check(gear->objectName() == "install_gear" && gear->text() == QString::fromUtf8("\u2699") &&
              gear->toolTip() == "Light Strip Installation" && gear->maximumSize() == QSize(48, 48),
          "install gear");
    return check.failures();
  });
}

TEST(WidgetTree, ControlRowStatusBarAndDebugConsole) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    check(m.power_btn->objectName() == "power_btn" && m.power_btn->isCheckable() && !m.power_btn->isChecked() &&
              m.power_btn->text().isEmpty() && m.power_btn->toolTip().isEmpty() &&
              m.power_btn->maximumSize() == QSize(56, 56) && m.power_btn->iconSize() == QSize(24, 24),
          "power button");
    // The range starts at 1, so the slider itself cannot be moved to a brightness of 0.
    check(m.brightness_slider->minimum() == 1 && m.brightness_slider->maximum() == 100 &&
              m.brightness_slider->value() == 100,
          "brightness slider");
    check(m.status_bar->objectName() == "status_bar" && m.status_bar->maximumHeight() == 36, "status bar");
    check(m.status_log->objectName() == "status_log" && m.status_summary->objectName() == "status_summary",
          "status labels");
    for (QPushButton* button : {m.btn_env_check, m.btn_env_repair, m.btn_auto_diag, m.btn_check_update,
                                m.btn_debug_toggle})
      check(button->parentWidget() == m.status_bar && !button->text().isEmpty() && !button->isHidden(),
            "status button present and captioned");
    check(m.btn_debug_toggle->text() == "Show Debug", "debug toggle caption while hidden");
    // Qt::Tool is made of several bits that it shares with Qt::Window and Qt::Dialog, so the
    // masked flags are compared with the whole value; a plain dialog would pass a test for
    // non-zero. Without WA_DeleteOnClose, closing the console keeps the object, and the
    // debug_panel pointer stays valid.
    check(m.debug_panel->objectName() == "debug_panel_overlay" && m.debug_panel->windowTitle() == "Debug Console" &&
              m.debug_panel->minimumSize() == QSize(720, 180) && m.debug_panel->parentWidget() == &m &&
              (m.debug_panel->windowFlags() & Qt::Tool) == Qt::Tool &&
              !m.debug_panel->testAttribute(Qt::WA_DeleteOnClose) && m.debug_panel->isHidden(),
          "debug console");
    check(m.debug_text->isReadOnly() && m.debug_text->lineWrapMode() == QTextEdit::NoWrap, "debug text");
    // A sheet set on the window also reaches its child widgets and the dialogs that have it as
    // parent.
    check(!m.styleSheet().isEmpty(), "style sheet on the window");
    return check.failures();
  });
}

TEST(WidgetTree, ModePagesItemsAndInitialChoices) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    // Screen page.
    check(item_data(m.sample_mode_combo) == QStringList{"full"} && !m.sample_mode_combo->isEnabled() &&
              m.sample_mode_combo->focusPolicy() == Qt::NoFocus && m.sample_mode_combo->toolTip() == "Full",
          "sample mode");
    check(item_data(m.capture_source_combo) == QStringList({"auto", "dxgi", "wgc", "gdi"}) &&
              m.capture_source_combo->currentIndex() == 0,
          "capture sources");
    // These widgets are on no page but still have the window as parent, which deletes them with
    // itself. Without a parent they would be top-level windows, and showing one would open it on
    // its own.
    for (QWidget* kept : std::initializer_list<QWidget*>{m.capture_source_combo, m.lbl_capture_source,
                                                          m.scene_group_combo, m.lbl_scene_presets})
      check(kept->parentWidget() == &m && !kept->isWindow() && kept->isHidden(), "hidden widget owned by the window");
    for (const auto& [key, label] : m.music_effect_value_labels)
      check(label->parentWidget() == &m && label->isHidden(), "value label hidden " + key);

    // Music page.
    check(m.mode_stack->widget(1)->objectName() == "music_page_content", "music page name");
    // The default, pc, is the second entry, so it has to be selected explicitly: a freshly filled
    // combo would stand on mic.
    check(item_data(m.audio_source_combo) == QStringList({"mic", "pc"}) &&
              m.audio_source_combo->currentData().toString() == "pc",
          "audio sources");
    check(m.btn_audio_settings->objectName() == "audio_settings_btn" && !m.btn_audio_settings->isHidden(),
          "audio settings button");
    check(m.music_buttons.size() == 16 && m.music_button_map.size() == 16, "sixteen presets");
    // A button's group id equals its position in music_buttons, so the id of a click can serve as
    // an index. The map has to lead to the same button objects; its find() returns a pointer to
    // the stored value, hence the extra star.
    check(m.music_btn_group->id(m.music_buttons[0]) == 0 && m.music_btn_group->id(m.music_buttons[15]) == 15 &&
              *m.music_button_map.find("rock") == m.music_buttons[0] &&
              *m.music_button_map.find("night") == m.music_buttons[15],
          "preset ids follow the table");
    check(m.music_buttons[0]->isChecked() && m.music_buttons[0]->objectName() == "music_preset_btn" &&
              m.music_buttons[0]->text() == "Rock Pulse",
          "rock checked");
    check(m.music_effect_sliders.keys() == std::vector<std::string>{"music_intensity", "music_contrast", "music_decay"},
          "effect order");
    check(m.music_effect_sliders.at("music_intensity")->value() == 200 &&
              m.music_effect_sliders.at("music_contrast")->value() == 145 &&
              m.music_effect_sliders.at("music_decay")->value() == 78 &&
              m.music_effect_sliders.at("music_decay")->maximum() == 96,
          "effect sliders");
    // The slider counts in hundredths: its value of 200 reads as 2.00 in the caption.
    check(m.music_effect_labels.at("music_intensity")->text() == "Boost 2.00", "effect caption");
    check(m.music_preview_card->objectName() == "scene_preview_card" &&
              m.music_preview_title->objectName() == "scene_preview_title" &&
              m.music_preview_track->objectName() == "scene_preview_track" &&
              m.music_preview_card->maximumHeight() == 132,
          "music preview card");

    // Palette page.
    check(m.palette_tab_buttons.keys() == std::vector<std::string>{"color", "card", "combo"}, "palette tabs");
    // The maximum of 162 is the stack height that the PageGeometry test expects for 36
    // combinations, the number checked just below.
    check((*m.palette_tab_buttons.find("color"))->isChecked() && m.palette_tab_stack->currentIndex() == 0 &&
              m.palette_tab_stack->maximumHeight() == 162,
          "colour tab shown");
    check(m.palette_card_buttons.size() == 120 && m.palette_combo_buttons.size() == 36, "cards and combinations");
    int checked_cards = 0;
    // isChecked() adds 0 or 1, so the sum is the number of checked cards. The starting colour is
    // #FF0000, and no card may look chosen for it.
    for (PaletteSwatchButton* card : m.palette_card_buttons) checked_cards += card->isChecked();
    check(checked_cards == 0, "no card checked for red");
    // The combinations keep a selection of their own, so one is checked even while the colour tab
    // is in front and no card is.
    check((*m.palette_combo_buttons.find("berry_pop"))->isChecked() &&
              (*m.palette_combo_buttons.find("berry_pop"))->toolTip() == "Berry Pop",
          "first combination checked");
    check(m.color_value->text() == "#FF0000" && m.color_preview->objectName() == "color_preview", "colour row");
    check(m.palette_preview_track->isHidden() && m.palette_preview_card->maximumHeight() == 132, "palette preview");

    // Scene page.
    check(item_data(m.scene_group_combo) == QStringList({"Mood", "Scenery", "Life", "Festival", "DIY"}) &&
              m.scene_group_combo->currentData().toString() == "Mood",
          "scene groups");
    check(item_data(m.scene_mode_combo) == QStringList({"wave", "breathing", "meteor", "rainbow", "solid"}),
          "scene modes");
    check(item_data(m.scene_style_combo) == QStringList({"flow", "pulse", "strobe", "spectrum"}) &&
              m.scene_style_combo->currentData().toString() == "flow",
          "scene styles");
    // The starting palette is entry 1, not entry 0, so it too needs an explicit selection.
    check(m.scene_palette_combo->count() == 12 && m.scene_palette_combo->currentIndex() == 1 &&
              m.scene_palette_combo->currentData().toString() == "ocean",
          "scene palette");
    check(m.scene_speed_combo->currentData().toString() == "s3" &&
              m.scene_intensity_combo->currentData().toString() == "i3",
          "scene speed and intensity");
    // Labels and combos are two lists of equal length matched by position: entry 0 of one belongs
    // to entry 0 of the other. Adding to one list alone would shift the pairs.
    check(m._scene_label_widgets.size() == 6 && m._scene_combo_widgets.size() == 6 &&
              m._scene_combo_widgets[0] == m.scene_group_combo && m._scene_label_widgets[0] == m.lbl_scene_presets,
          "scene widget lists");
    check(m.scene_mode_combo->maximumWidth() == 280 && m.lbl_scene_mode->maximumWidth() == 120, "scene widths");
    check(m.scene_preview_card->maximumHeight() == 138 && m.scene_preview_track->wordWrap(), "scene preview");
    return check.failures();
  });
}

// Follows one alignment through three states: the three sections as built, one section missing,
// and a smaller content.
TEST(PreviewAlignment, TopSectionsShareTheTallestPreferredHeight) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    m._sync_mode_preview_anchor();  // the texts changed the hints since the build; each tier layout runs it too
    // Reads the members afresh at each call and follows all three pointers, so none of them may be
    // null when it runs.
    const auto heights = [&m] {
      return std::array<int, 3>{m.music_top_section->maximumHeight(), m.palette_top_section->maximumHeight(),
                                m.scene_top_section->maximumHeight()};
    };
    // A size hint comes from the content and is not changed by a fixed height, so it can still be
    // measured after the alignment.
    const int tallest = std::max({m.music_top_section->sizeHint().height(), m.palette_top_section->sizeHint().height(),
                                  m.scene_top_section->sizeHint().height()});
    check(heights() == std::array<int, 3>{tallest, tallest, tallest}, "one fixed height, the tallest hint");
    // A maximum alone would let the section shrink; the equal minimum is what keeps the previews
    // at one level.
    check(m.music_top_section->minimumHeight() == tallest, "fixed, not only capped");

    // Without one of the sections nothing changes.
    QWidget* scene = m.scene_top_section;
    // The pointer is saved and cleared to imitate a section that is not there. The music content
    // is hidden before the call as well, so an alignment of the remaining two sections could show
    // up as a changed height.
    m.scene_top_section = nullptr;
    m.music_effect_box->hide();
    m._sync_mode_preview_anchor();
    // Has to come before heights(), which follows this pointer.
    m.scene_top_section = scene;
    check(heights() == std::array<int, 3>{tallest, tallest, tallest}, "missing section: unchanged");

    // A smaller content gives a smaller common height, not the one fixed before.
    m._sync_mode_preview_anchor();
    // The hints are measured again because hiding the effect box can lower the music section's.
    // With hints of 300, 260 and 250, a drop of the first to 180 makes 260 the new tallest.
    const int smaller = std::max({m.music_top_section->sizeHint().height(), m.palette_top_section->sizeHint().height(),
                                  m.scene_top_section->sizeHint().height()});
    // If the palette section was the tallest already, shrinking the music section changes nothing,
    // and equal heights are then accepted.
    check(smaller < tallest || m.palette_top_section->sizeHint().height() == tallest, "hints shrank or palette leads");
    check(heights() == std::array<int, 3>{smaller, smaller, smaller}, "re-aligned to the new tallest hint");
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
