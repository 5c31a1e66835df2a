// Mode selection in a real window: the group application as the controller receives it, loading
// a group's choices into the pages without feedback, re-synchronising the pages with the active
// group, the page handlers' targets, and the automatic start for screen mode off the GUI thread.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include "support/app_controller_peer.h"
#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/modes/music_preset_choice.h"
#include "ui/modes/scene_effect.h"
#include "ui/text/palette_tables.h"
#include "ui/widgets/color_palette_widget.h"
#include "ui/widgets/palette_swatch_button.h"
#include "ui/widgets/visual_mapped_slider.h"
#include "ui/modes/window_log_lines.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

// The order in which control-all is expected to call the controller; the recorded calls are
// compared with it as a sequence.
const std::vector<std::string> ALL_GROUPS = {"monitor_strip", "desk_ambient", "pc_peripheral", "wireless_sub"};

// Gives one name per recorded controller call, repeats included. Comparing the result with a list
// therefore checks three things at once: which groups were called, how often, and in what order.
std::vector<std::string> recorded_groups(const test::TestWindow& w) {
  std::vector<std::string> out;
  for (const auto& [group, profile] : w.group_profiles) out.push_back(group);
  return out;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += item + " ";
  return out;
}

// The window ready for the user: controls unlocked (and the output switched on when `running`,
// so that no step starts it), nothing recorded yet.
void ready(test::TestWindow& w, bool control_all, bool running = false) {
  MainWindow& m = *w;
  // Unlocking comes first, since a click on a locked control does nothing. Checking the power
  // button then runs its handler and starts the output; what that records is cleared at the end.
  m._set_ui_locked(false);
  if (running) m.power_btn->setChecked(true);
  {
    // Blocked so that only the button's state changes and its toggle handler does not apply
    // anything to the groups. The inner scope ends the block before the test goes on.
    const QSignalBlocker blocked(m.btn_control_all);
    m.btn_control_all->setChecked(control_all);
  }
  // Must come last, because the steps above record entries of their own. The window's log is not
  // cleared, so tests compare line counts or look at the newest line.
  w.entries.clear();
  w.group_profiles.clear();
}

TEST(ModeWindow, GroupApplicationMakesOneCallPerGroupInOrderWithoutStaleKeys) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.settings = {{"ui", {{"music_source", "mic"}}}}});
    MainWindow& m = *w;
    ready(w, /*control_all=*/true, /*running=*/true);

    m.rb_music->click();
    check(recorded_groups(w) == ALL_GROUPS, "control-all: every group once, in order: " + joined(recorded_groups(w)));
    for (const auto& [group, profile] : w.group_profiles) {
      const Json& params = *profile.mode_params;
      // No preset is stored in the settings, so the default one with number 1 is expected, along
      // with the default intensity of 2.0. The stored source "mic" has to appear in its controller
      // form.
      check(profile.mode == "wave" && params.at("transport_ui_mode") == "music" && params.at("music_mode_id") == 1 &&
                params.at("audio_source") == "controller_mic" && params.at("music_intensity") == 2.0,
            group + ": the music map");
      // Looks at what the controller holds after the call, not at what it was handed: equality of
      // the whole map shows that the parameters are replaced rather than merged with older ones.
      const auto state = w.controller().group_state(group);
      check(state && state->mode_params == params, group + ": the controller keeps exactly the map given");
    }
    check(m._main_mode == "music" && test::logged(m, "Main mode (all): music"), "main mode and its log line");

    w.group_profiles.clear();
    m.rb_palette->click();
    check(recorded_groups(w) == ALL_GROUPS, "palette for every group");
    const auto strip = w.controller().group_state("monitor_strip");
    // These groups were in music mode a moment ago, so a merge would leave music_mode_id and the
    // levels behind. The message reads the state only if there is one, as the check may fail
    // precisely because it is empty.
    check(strip && strip->mode == "solid" && strip->mode_params == Json{{"transport_ui_mode", "palette"}},
          "no music key survives the switch to palette: " + (strip ? strip->mode_params.dump() : std::string()));

    // Control-all off: only the active group, and the main mode follows it.
    ready(w, /*control_all=*/false);
    // The members are set directly, so no handler runs and the call recorded next can only come
    // from _apply_active_mode().
    m._active_device_group = "desk_ambient";
    m._group_modes["desk_ambient"] = "scene";
    m._apply_active_mode();
    check(recorded_groups(w) == std::vector<std::string>{"desk_ambient"}, "the active group alone");
    check(m._main_mode == "scene", "main mode follows the active group");
    // The expected effect is worked out from the group's own stored profile, so the check does not
    // depend on which scene is the default.
    const EffectSpec scene = _scene_effect_from_profile(m._scene_profile_for_group("desk_ambient"));
    check(w.group_profiles[0].second.mode == scene.mode && w.group_profiles[0].second.solid_color == scene.solid_color(),
          "the scene effect of the group's profile");
    w.group_profiles.clear();
    m.rb_music->click();
    // monitor_strip still holds "palette" from the control-all click above, which shows that this
    // click left the inactive groups alone.
    check(recorded_groups(w) == std::vector<std::string>{"desk_ambient"} && m._group_modes.at("desk_ambient") == "music" &&
              m._group_modes.at("monitor_strip") == "palette" && test::logged(m, "Main mode (desk_ambient): music"),
          "a mode button reaches the active group only");
    return check.failures();
  });
}

TEST(ModeWindow, LoadingChoicesIntoThePagesActsOnNothing) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    ready(w, /*control_all=*/true);
    // make_tuple copies the four maps, so later changes in the window cannot alter this snapshot.
    const auto groups_before = std::make_tuple(m._group_music_presets, m._group_palette_profiles,
                                               m._group_scene_profiles, m._group_modes);
    const size_t log_lines = m._support_logs->logs().size();
    // Pending saves are finished before the file time is read; otherwise a save begun during
    // construction could land later and look as if loading the pages had caused it.
    w->_finish_settings_saves();
    const std::filesystem::file_time_type saved = std::filesystem::last_write_time(w.settings_path);
    // 0.625 and 0.875 are exact in binary, so times 100 they give true halves, 62.5 and 87.5, and
    // the rounding rule can be seen on the sliders.
    m._music_effect_settings = {.music_intensity = 1.0, .music_contrast = 0.625, .music_decay = 0.875};

    m._set_music_ui_by_key("edm");
    m._sync_music_effect_controls();
    m._set_palette_ui_by_profile({{"tab", "combo"}, {"combo", "violet_ice"}, {"color", {1, 2, 3}}});
    // Left incomplete and partly invalid on purpose: meteor has no style "flow", and speed is
    // missing. The page has to fill in "comet" and "s3" instead of staying empty.
    m._set_scene_ui_by_profile({{"group", "Festival"}, {"mode", "meteor"}, {"style", "flow"}, {"palette", "rose"}});

    check(w.entries.empty(), "no handler entered: " + joined(w.entries));
    check(w.group_profiles.empty(), "no controller call");
    check(m._support_logs->logs().size() == log_lines, "no log line");
    // Without this wait, a save that loading had wrongly queued might not have reached the file
    // yet, and the comparison would pass too early.
    w->_finish_settings_saves();
    check(std::filesystem::last_write_time(w.settings_path) == saved, "nothing saved");
    check(std::make_tuple(m._group_music_presets, m._group_palette_profiles, m._group_scene_profiles, m._group_modes) ==
              groups_before,
          "no group choice changed");
    // The sliders hold whole steps, so writing them back would turn 0.625 into 0.62 and 0.875 into
    // 0.88. Exact equality shows that the flow runs only from the levels to the sliders.
    check(m._music_effect_settings == MusicEffectSettings{1.0, 0.625, 0.875}, "the levels as they were");

    // The pages show what was loaded.
    check(m.music_button_map.at("edm")->isChecked() && m._music_preset_key_from_ui() == "edm", "preset shown");
    // 62.5 goes down to 62 and 87.5 up to 88; rounding halves upward would give 63 for the first.
    check(m.music_effect_sliders.at("music_intensity")->value() == 100 &&
              m.music_effect_sliders.at("music_contrast")->value() == 62 &&
              m.music_effect_sliders.at("music_decay")->value() == 88,
          "levels × 100 with halves to even");
    check(m.music_effect_labels.at("music_decay")->text().endsWith(" 0.88"), "caption follows");
    check(m.palette_tab_stack->currentIndex() == 2 && m.palette_combo_buttons.at("violet_ice")->isChecked() &&
              !m.color_value->isVisible() && m._palette_combo_key == "violet_ice",
          "combination tab shown");
    // The loaded profile also carried the colour 1, 2, 3, but on the combination tab the first
    // colour of the combination takes precedence.
    const Rgb first = _palette_combo_by_key("violet_ice").colors.front();
    check(m._solid_color == ColorTriple{first.r, first.g, first.b}, "the solid colour is the combination's first");
    check(m._palette_profile_from_ui().at("combo") == "violet_ice", "the page reads back the combination");
    check(m.scene_group_combo->currentData() == "Festival" && m.scene_mode_combo->currentData() == "meteor" &&
              m.scene_style_combo->currentData() == "comet" && m.scene_palette_combo->currentData() == "rose" &&
              m.scene_speed_combo->currentData() == "s3",
          "scene shown; a style the mode lacks is the mode's first");

    // A change raised while a page loads is no user change.
    w.entries.clear();
    // The flag is set by hand to stand for a load in progress. The handler is called all the same
    // and has to return before it touches the solid colour, the log or the controller.
    m._palette_ui_syncing = true;
    m._palette_color_changed({0, 255, 0});
    m._palette_ui_syncing = false;
    m._scene_ui_syncing = true;
    // A real index change with signals on, unlike a direct call: the scene handler is reached
    // through the combo box and must stop at the flag.
    m.scene_speed_combo->setCurrentIndex(4);
    m._scene_ui_syncing = false;
    check(w.group_profiles.empty() && m._support_logs->logs().size() == log_lines && m._solid_color != ColorTriple{0, 255, 0},
          "handlers return while their page loads");
    return check.failures();
  });
}

TEST(ModeWindow, ReSynchronisingShowsTheActiveGroupsChoicesAndAppliesIt) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    // Each stored choice of desk_ambient differs from the strip's default, so a page that kept
    // showing the wrong group would be noticed.
    test::TestWindow w({.settings = {{"ui",
                                      {{"control_all_default", false},
                                       {"group_modes", {{"desk_ambient", "scene"}}},
                                       {"music_presets", {{"desk_ambient", "bass"}}},
                                       {"palette_profiles", {{"desk_ambient", {{"tab", "card"}, {"color", {1, 2, 3}}}}}},
                                       {"scene_profiles", {{"desk_ambient", {{"mode", "rainbow"}, {"style", "neon"}}}}}}}}});
    MainWindow& m = *w;
    ready(w, /*control_all=*/false, /*running=*/true);
    check(m.rb_screen->isChecked() && m.mode_stack->currentIndex() == 0, "the strip's screen mode at first");

    m._active_device_group = "desk_ambient";
    // Reads the active group set on the line before; setting the member alone changes nothing on
    // the pages.
    m._sync_mode_ui_from_group(/*log=*/true);
    check(m.rb_scene->isChecked() && m.mode_stack->currentIndex() == 3 && m._main_mode == "scene", "scene shown");
    // The button became checked without its handler, so the page index and the main mode seen
    // above were set by the synchronisation itself. Running the handler too would apply the mode a
    // second time.
    check(w.count("_main_mode_toggled") == 0, "the mode button's handler did not run");
    check(m.music_button_map.at("bass")->isChecked(), "the group's preset");
    check(m.palette_tab_stack->currentIndex() == 1 && m._palette_card_color == ColorTriple{1, 2, 3} &&
              m.color_value->text() == "#010203",
          "the group's card colour");
    check(m.scene_mode_combo->currentData() == "rainbow" && m.scene_style_combo->currentData() == "neon",
          "the group's scene");
    // Comparing the whole list also proves a single call, although preset, palette and scene were
    // all loaded before it.
    check(recorded_groups(w) == std::vector<std::string>{"desk_ambient"} && w.group_profiles[0].second.mode == "rainbow",
          "applied to the group");
    // The newest line stands at index 0. Testing for an empty log first keeps the index valid if
    // nothing was written.
    check(!m._support_logs->logs().empty() && m._support_logs->logs()[0].endsWith("Active mode synced: scene"), "logged");

    const size_t lines = m._support_logs->logs().size();
    m._active_device_group = "monitor_strip";
    m._sync_mode_ui_from_group(/*log=*/false);
    // The settings name no preset or palette for the strip, so its defaults must return: "rock"
    // and the first palette tab. Anything left from desk_ambient would show here.
    check(m.rb_screen->isChecked() && m.mode_stack->currentIndex() == 0 && m._support_logs->logs().size() == lines &&
              m.music_button_map.at("rock")->isChecked() && m.palette_tab_stack->currentIndex() == 0,
          "back to the strip's choices, silently");
    return check.failures();
  });
}

TEST(ModeWindow, PageChangesReachTheirTargetsAndTheGroupsInTheirMode) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    ready(w, /*control_all=*/true, /*running=*/true);
    // One palette group, two music groups and one screen group: under control-all every group is a
    // target, but a page may only be applied to the groups in its mode, so the two sets differ in
    // each step below.
    m._group_modes = {{"monitor_strip", "palette"}, {"desk_ambient", "music"}, {"pc_peripheral", "music"},
                      {"wireless_sub", "screen"}};

    // A card: every group stores the choice, only the palette group is applied.
    m.palette_card_buttons[5]->click();
    const ColorTriple card = m.palette_card_buttons[5]->colors().front();
    for (const std::string& group : ALL_GROUPS)
      check(m._group_palette_profiles.at(group).at("tab") == "card" &&
                m._group_palette_profiles.at(group).at("color") == color_json(card),
            group + " stores the card");
    check(recorded_groups(w) == std::vector<std::string>{"monitor_strip"}, "only the palette group applied");
    check(!m._support_logs->logs().empty() && m._support_logs->logs()[0].contains("Palette card: #") && m._support_logs->logs()[0].endsWith(m.color_value->text().mid(1)),
          "card logged");
    // wireless_sub is in screen mode and received no call, yet its choice is stored and saved,
    // ready for when it switches to palette.
    check(w.saved_settings()["ui"]["palette_profiles"]["wireless_sub"]["tab"] == "card", "saved");
    // Changes one group's stored profile in place. If the groups shared one value, the strip's tab
    // would turn to "combo" as well.
    m._group_palette_profiles["desk_ambient"]["tab"] = "combo";
    check(m._group_palette_profiles.at("monitor_strip").at("tab") == "card", "each group its own copy");

    // A preset: stored for every target, applied to the music groups with its number.
    w.group_profiles.clear();
    // There are sixteen rows, 0 to 15, so -1 and 16 are the nearest values outside on either side.
    // Both must leave the stored preset at "rock" and make no call.
    m._music_preset_changed(-1);
    m._music_preset_changed(16);
    check(w.group_profiles.empty() && m._group_music_presets.at("desk_ambient") == "rock", "rows outside ignored");
    m.music_buttons[1]->click();
    // Row 1 is edm and goes out with the number 2. Only the two groups in music mode are called,
    // in group order, while the choice is stored for the other two as well.
    check(recorded_groups(w) == (std::vector<std::string>{"desk_ambient", "pc_peripheral"}) &&
              w.group_profiles[0].second.mode_params->at("music_mode_id") == 2,
          "edm applied to the music groups: " + joined(recorded_groups(w)));
    check(m._group_music_presets.at("wireless_sub") == "edm" && test::logged(m, "Music preset: EDM Strike"),
          "stored for all, logged");

    // A level: every music group, whatever the targets; not saved before the release.
    ready(w, /*control_all=*/false);
    m._group_modes["monitor_strip"] = "screen";
    // The active group is the strip, now in screen mode, so neither group that receives the new
    // level is the active one: the levels are shared by all music groups. 96 on the slider stands
    // for 0.96.
    m.music_effect_sliders.at("music_decay")->setValue(96);
    check(recorded_groups(w) == (std::vector<std::string>{"desk_ambient", "pc_peripheral"}) &&
              w.group_profiles[0].second.mode_params->at("music_decay") == 0.96,
          "levels re-apply every music group");
    check(m.music_effect_labels.at("music_decay")->text().endsWith(" 0.96"), "caption");

    // A scene option with the strip in scene mode: the listed PC devices follow.
    w.group_profiles.clear();
    m._group_modes["monitor_strip"] = "scene";
    // With entries in this list, a scene change on the strip takes pc_peripheral along: it moves
    // from music to scene and receives the same profile. desk_ambient stays in music mode with its
    // own palette.
    m.pc_list->addItem("PC device 1");
    m.pc_list->addItem("PC device 2");
    // The index is looked up from the item's data, so the test does not depend on the order of the
    // list. Changing it raises the signal that a user's choice would.
    m.scene_palette_combo->setCurrentIndex(m.scene_palette_combo->findData("gold"));
    check(recorded_groups(w) == (std::vector<std::string>{"monitor_strip", "pc_peripheral"}) &&
              m._group_modes.at("pc_peripheral") == "scene" &&
              m._group_scene_profiles.at("pc_peripheral").at("palette") == "gold" &&
              m._group_scene_profiles.at("desk_ambient").at("palette") != "gold",
          "strip and PC devices: " + joined(recorded_groups(w)));
    check(!m._support_logs->logs().empty() && m._support_logs->logs()[0].endsWith("Scene combo: Wave / Flow / Gold"), "scene logged: " +
                                                                                     m._support_logs->logs()[0].toStdString());

    // A new scene mode starts at its first style and applies once.
    w.group_profiles.clear();
    w.entries.clear();
    m.scene_mode_combo->setCurrentIndex(m.scene_mode_combo->findData("rainbow"));
    // Choosing a mode refills the style list, which moves that list's index too. The single
    // recorded entry shows that the refill does not enter a handler of its own, which would apply
    // the scene twice.
    check(m.scene_style_combo->currentData() == "calm" && w.entries == std::vector<std::string>{"_scene_mode_changed"} &&
              recorded_groups(w) == (std::vector<std::string>{"monitor_strip", "pc_peripheral"}),
          "rainbow from calm, one application");

    // Solid colours are clamped before they are shown or sent.
    m._solid_color_changed({300, -5, 0}, /*log=*/true, std::nullopt, /*sync_controller=*/true);
    // 300 comes down to 255 and -5 goes up to 0, so the row can show a valid #FF0000.
    check(m._solid_color == ColorTriple{255, 0, 0} && m.color_value->text() == "#FF0000" &&
              test::logged(m, "Solid color: #FF0000"),
          "clamped colour");
    return check.failures();
  });
}

// The colour row above the palette tabs names the colour the strip receives, also after a switch
// from a free colour to the colour card tab, whose card is another colour.
TEST(ModeWindow, ThePaletteColourRowShowsWhatTheStripReceives) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    ready(w, /*control_all=*/false, /*running=*/true);
    m._group_modes["monitor_strip"] = "palette";
    m._active_device_group = "monitor_strip";
    // Reads the newest recorded call, since the records pile up over the steps below, and gives
    // "nothing" when no colour was sent. The buffer holds '#', six hex digits and the closing
    // null, which fits as long as each component lies within 0 to 255.
    const auto sent_hex = [&w] {
      if (w.group_profiles.empty() || !w.group_profiles.back().second.solid_color) return std::string("nothing");
      const std::vector<double>& rgb = *w.group_profiles.back().second.solid_color;
      char hex[8];
      std::snprintf(hex, sizeof hex, "#%02X%02X%02X", int(rgb.at(0)), int(rgb.at(1)), int(rgb.at(2)));
      return std::string(hex);
    };
    m._palette_color_changed({0x77, 0xFE, 0xFF});
    check(m.color_value->text() == "#77FEFF" && sent_hex() == "#77FEFF", "a free colour: " + sent_hex());
    m.palette_tab_buttons.at("card")->click();
    // Compared with the colour actually sent and not with a fixed value, so the check holds for
    // whichever card is selected.
    check(m.color_value->text().toStdString() == sent_hex(),
          "card tab: the row says " + m.color_value->text().toStdString() + ", the strip gets " + sent_hex());
    m.palette_tab_buttons.at("color")->click();
    check(m.color_value->text().toStdString() == sent_hex(),
          "back to the colour tab: " + m.color_value->text().toStdString() + " / " + sent_hex());
    return check.failures();
  });
}

TEST(ModeWindow, SceneGroupsStyleListsCombinationsAndSlidersAsTheUserMeetsThem) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    ready(w, /*control_all=*/true, /*running=*/true);
    for (const std::string& group : ALL_GROUPS) m._group_modes[group] = "scene";

    // A scene group loads its defaults, applies them once to every scene group and names the group.
    m.scene_group_combo->setCurrentIndex(m.scene_group_combo->findData("Festival"));
    // Read back from the controls, not from a table of defaults: equality over all six keys shows
    // that speed and intensity were loaded along with mode, style and palette.
    const SceneProfile shown = m._scene_profile_from_ui();
    check(shown == SceneProfile{{"group", "Festival"}, {"mode", "rainbow"}, {"style", "neon"},
                                {"palette", "rose"},   {"speed", "s4"},     {"intensity", "i4"}},
          "Festival's defaults shown: " + shown.dump());
    // Loading the defaults moves several combo boxes, and each could apply the scene by itself.
    // Four calls in order mean that the steps in between stayed silent.
    check(recorded_groups(w) == ALL_GROUPS, "applied once per group, in order: " + joined(recorded_groups(w)));
    check(!m._support_logs->logs().empty() && m._support_logs->logs()[0].endsWith("Scene group: Festival"), "group logged");

    // The style list follows the mode; the preferred style stays only where the mode offers it.
    const struct {
      const char* mode;
      const char* preferred;
      const char* selected;
    } rebuilds[] = {{"meteor", "trail", "trail"}, {"meteor", "flow", "comet"}, {"meteor", "", "comet"},
                    {"sparkle", "", "flow"}};
    // "flow" is offered by sparkle but not by meteor, so it is kept or dropped depending on the
    // mode; an empty preference selects the first style. The count of 4 after each round shows
    // that the list is replaced, as appending would let it grow to 8, 12 and 16.
    for (const auto& r : rebuilds) {
      m._rebuild_scene_style_combo(r.mode, r.preferred);
      check(m.scene_style_combo->currentData() == r.selected && m.scene_style_combo->count() == 4,
            std::string(r.mode) + "/" + r.preferred + " selects " + r.selected);
    }

    // A combination: its first colour becomes the solid colour and stays on a later tab switch;
    // a tab click writes no log line.
    m._palette_combo_selected("ice_laser");
    const Rgb first = _palette_combo_by_key("ice_laser").colors.front();
    const ColorTriple ice{first.r, first.g, first.b};
    // Control-all is on, so wireless_sub stores the combination too; it stands here for the groups
    // that are not active.
    check(m._solid_color == ice && m._group_palette_profiles.at("wireless_sub").at("combo") == "ice_laser" &&
              m._group_palette_profiles.at("wireless_sub").at("tab") == "combo" && test::logged(m, "Palette combo: Ice Laser"),
          "combination stored and logged");
    const size_t lines = m._support_logs->logs().size();
    // Tab 0 is the free colour. The page must read back the combination's first colour there, not
    // a free colour chosen earlier.
    m._palette_tab_changed(0);
    check(m._solid_color == ice && m._palette_profile_from_ui().at("color") == color_json(ice) &&
              m._support_logs->logs().size() == lines,
          "the colour tab keeps the combination's colour, silently");

    // A slider's release saves, but not while the window is being built.
    const auto saved_decay = [&w] {
      return w.saved_settings()["ui"]["music_effect_settings"]["music_decay"];
    };
    // Writes the default decay of 0.78 first, which gives the next check a known value to find
    // unchanged.
    m._save_user_settings();
    m.music_effect_sliders.at("music_decay")->setValue(60);
    // Moving the slider to 60 has changed the level but saved nothing. With this flag set, the
    // commit must return without writing, and the flag has to be cleared again before the commit
    // that counts.
    m._initializing = true;
    m._music_effect_commit();
    m._initializing = false;
    check(saved_decay() == 0.78, "nothing saved during construction");
    m._music_effect_commit();
    check(saved_decay() == 0.6, "saved on release");

    // Without listed PC devices a scene change reaches the active group alone.
    ready(w, /*control_all=*/false);
    // The PC list is empty in this test, so pc_peripheral must keep its music mode; with devices
    // listed, the same change would have pulled it into scene mode.
    m._group_modes["pc_peripheral"] = "music";
    m.scene_speed_combo->setCurrentIndex(m.scene_speed_combo->findData("s1"));
    check(recorded_groups(w) == std::vector<std::string>{"monitor_strip"} && m._group_modes.at("pc_peripheral") == "music",
          "the strip alone: " + joined(recorded_groups(w)));
    return check.failures();
  });
}

TEST(ModeWindow, ASaveTakesOverThePagesForTheTargetsAndTheSweepReadsASnapshot) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    ready(w, /*control_all=*/false);
    m._group_music_presets["desk_ambient"] = "jazz";
    // Loading the pages changes no stored choice, so whatever the strip holds after the save was
    // taken over by the save itself.
    m._set_music_ui_by_key("night");
    m._set_scene_ui_by_profile({{"mode", "breathing"}, {"style", "deep"}});
    m._save_user_settings();
    // The jazz of desk_ambient and its default wave scene must survive, even though the pages show
    // night and breathing at the time of the save.
    check(m._group_music_presets.at("monitor_strip") == "night" && m._group_music_presets.at("desk_ambient") == "jazz" &&
              m._group_scene_profiles.at("monitor_strip").at("mode") == "breathing" &&
              m._group_scene_profiles.at("desk_ambient").at("mode") == "wave",
          "only the active group takes the pages over");
    const Json saved = w.saved_settings()["ui"];
    check(saved["music_presets"]["monitor_strip"] == "night" && saved["music_effect_settings"]["music_decay"] == 0.78,
          "written");

    {
      // Signals are blocked so that turning control-all on has no effect of its own; the explicit
      // call after it is then the only thing that can spread the pages to all groups.
      const QSignalBlocker blocked(m.btn_control_all);
      m.btn_control_all->setChecked(true);
    }
    // Overwrites what the groups had stored: desk_ambient gives up its jazz for the night preset
    // shown on the page.
    m._sync_visible_mode_profiles_to_targets();
    for (const std::string& group : ALL_GROUPS)
      check(m._group_music_presets.at(group) == "night" && m._group_scene_profiles.at(group).at("style") == "deep",
            group + " takes the pages over under control-all");

    // Collects the strip's preset, scene and palette together with the whole preset table, so a
    // sweep can go through every preset without asking the window. With no source stored, "pc" is
    // the default.
    const DiagModeProfiles sweep = m._diag_mode_profiles();
    check(sweep.music_preset.at("key") == "night" && sweep.scene.mode == "breathing" && sweep.palette.mode == "solid" &&
              sweep.music_presets.size() == MUSIC_PRESETS().size() && sweep.music_source == "pc",
          "the strip's choices as plain values");
    return check.failures();
  });
}

TEST(ModeWindow, ScreenModeStartsTheOutputWithoutWaitingForTheDiscovery) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.steady_clock = true});
    MainWindow& m = *w;
    check(!w.controller().running && !m.power_btn->isChecked(), "constructed off: no automatic start then");
    // Makes sure the test has something to wait for: if no discovery were needed, the lock below
    // would hold nothing up.
    check(w.controller().start_needs_discovery(), "nothing routed yet");
    AppControllerTestPeer peer(w.controller());
    {
      // The discovery waits for this lock; the window must not.
      std::unique_lock<std::mutex> discovery = peer.hold_discovery_lock();
      // This thread holds the lock itself, so a discovery run directly in this call could never
      // get it and the test would hang here. Returning at all is part of the proof.
      m._apply_active_mode();
      // The button is set without its handler, because that handler would act on the power change
      // a second time while a start is already under way.
      check(m.power_btn->isChecked() && w.count("_power_toggled") == 0, "the button shows on, its handler silent");
      check(m._output_power->pending() && !w.controller().running, "discovering off the GUI thread");
      check(test::logged(m, "Screen mode auto started"), "logged at once");
    }
    // The wait keeps the event loop running, so the end of the discovery can be handled in the
    // window and the pending state cleared.
    test::process_until(10000, [&w] { return w.controller().running.load(); });
    check(w.controller().running && !m._output_power->pending(), "started once the discovery ended");
    test::process_until(2000, [&m] { return m.btn_settings->isEnabled(); });
    check(m.btn_settings->isEnabled(), "the status unlocks the controls");

    const size_t lines = m._support_logs->logs().size();
    m._apply_active_mode();
    // The count is enough: a second automatic start would add its log line, and with the output
    // running none may appear.
    check(m._support_logs->logs().size() == lines, "no second start while the output runs");
    // Closed before the second window is built, although the object itself lives until the end of
    // the body.
    w->close();

    // Switched off while the discovery ran: nothing starts.
    test::TestWindow off({.steady_clock = true});
    AppControllerTestPeer off_peer(off.controller());
    {
      // Holding the lock keeps the discovery from ending before the button is off again. The
      // signal blocker is declared later and so released first; the discovery goes on only when
      // the switch-off is complete.
      std::unique_lock<std::mutex> discovery = off_peer.hold_discovery_lock();
      off->_apply_active_mode();
      // With the power handler silenced, nothing cancels the start explicitly. The unchecked
      // button alone has to tell, once the discovery ends, that the output is no longer wanted.
      const QSignalBlocker blocked(off->power_btn);
      off->power_btn->setChecked(false);
    }
    // Waits for the pending start to be settled; checking earlier would find the output off simply
    // because the discovery was still running.
    test::process_until(10000, [&off] { return !off->_output_power->pending(); });
    check(!off->_output_power->pending() && !off.controller().running, "a start no longer wanted is dropped");
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
