/*
 * Checks the settings dialog as a round trip, from a record through the controls and back out of
 * get_values, and then as a window a user works with. The first tests build dialogs without
 * running them and read or click the controls directly; those about the Enter key and the layout
 * show the dialog first. The last two go through open_settings_dialog, which blocks in a modal
 * loop until the dialog closes, so they queue a zero timer beforehand that acts as the user from
 * inside that loop. A QPointer held by the test carries the same dialog from one opening to the
 * next.
 */
#include "ui/dialogs/settings_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <stdexcept>
#include <vector>

#include "support/app_controller_peer.h"
#include "support/scoped_env.h"
#include "ui/dialogs/recording_settings_window.h"
#include "ui/support/feedback_tab.h"
#include "ui/support/recording_prompts.h"
#include "ui/text/text_catalog.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

// Returns a reference on purpose: a dialog refers to its text table and does not copy it, so the
// table has to outlive the dialog.
const TextTable& english() { return I18N().at("en-US"); }

// The dialog is neither shown nor run. The values are read right after construction, so they are
// what the controls made of the record.
Json get_values_for(const Json& record) {
  SettingsDialog dialog(nullptr, english(), record, "01234567890123456789", {});
  return dialog.get_values();
}

TEST(SettingsDialog, SavingWithoutEditsReturnsTheRecordItWasGiven) {
  BRILVANE_WIDGET_TEST([] {
    // Each value differs from the one an empty record gives below, so a control that ignores its
    // key, or reads another one, cannot pass by accident. 33.3 and 1.23 use exactly the decimals
    // that the two number fields keep.
    const Json record = {{"auto_start", true},
                         {"auto_start_admin", true},
                         {"start_minimized", true},
                         {"close_to_minimize", false},
                         {"game_fps_opt", true},
                         {"control_all_default", false},
                         {"debug_console", false},
                         {"global_hotkeys", false},
                         {"screen_speed", "slow"},
                         {"output_rate_hz", 20},
                         {"background_theme", "neon_nova"},
                         {"background_theme_options",
                          {{{"key", "aurora"}, {"label", "Aurora"}}, {{"key", "neon_nova"}, {"label", "Neon Nova"}}}},
                         {"language", "ru-RU"},
                         {"capture_source", "gdi"},
                         {"ambient_edge_percent", 33.3},
                         {"output_gamma", 1.23},
                         {"update_manifest_url", "https://updates.example/latest.json"}};
    Json expected = record;
    // The options go in to fill the theme list and do not come back out.
    expected.erase("background_theme_options");
    EXPECT_EQ(get_values_for(record), expected);

    // With no keys at all, each control shows its own default.
    EXPECT_EQ(get_values_for(Json::object()),
              (Json{{"auto_start", false},
                    {"auto_start_admin", false},
                    {"start_minimized", false},
                    {"close_to_minimize", true},
                    {"game_fps_opt", false},
                    {"control_all_default", true},
                    {"debug_console", true},
                    {"global_hotkeys", true},
                    {"screen_speed", "fast"},
                    {"output_rate_hz", 10},
                    {"background_theme", "aurora"},
                    {"language", "system"},
                    {"capture_source", "auto"},
                    {"ambient_edge_percent", 30.0},
                    {"output_gamma", 1.0},
                    {"update_manifest_url", ""}}));
  });
}

TEST(SettingsDialog, UnmatchedValuesSelectTheirStandInsAndNumbersAreClamped) {
  BRILVANE_WIDGET_TEST([] {
    struct Case {
      // A case usually sets one key and leaves the others to their defaults; only the value under
      // key is compared.
      Json record;
      const char* key;
      Json expected;
    };
    // A theme is looked up in the options given. Without them the five built-in themes are
    // offered: "neon_nova" is not one of these and falls back to "aurora". An empty list counts as
    // none, so "forest" is still found.
    const Json options = {{{"key", "aurora"}, {"label", "Aurora"}}, {{"key", "neon_nova"}, {"label", "Neon"}}};
    // Choices must match exactly: "Fast" and "ultra " with its space both end at "fast", and "WGC"
    // ends at "auto" although "wgc" is understood. The output rate is first made a whole number,
    // so "30" gives 30 and 20.9 gives 20, and then looked up, so 15 gives 10. The edge and gamma
    // are clamped to their ranges and rounded to one and two decimals: 95 gives 80.0 and 1.234
    // gives 1.23.
    const std::vector<Case> cases = {
        {{{"output_rate_hz", 20}}, "output_rate_hz", 20},
        {{{"output_rate_hz", "30"}}, "output_rate_hz", 30},
        {{{"output_rate_hz", 20.9}}, "output_rate_hz", 20},
        {{{"output_rate_hz", 15}}, "output_rate_hz", 10},
        {{{"output_rate_hz", "many"}}, "output_rate_hz", 10},
        {{{"screen_speed", "Fast"}}, "screen_speed", "fast"},
        {{{"screen_speed", "ultra "}}, "screen_speed", "fast"},
        {{{"screen_speed", "ultra"}}, "screen_speed", "ultra"},
        {{{"screen_speed", "normal"}}, "screen_speed", "normal"},
        {{{"ambient_edge_percent", 1.0}}, "ambient_edge_percent", 2.0},
        {{{"ambient_edge_percent", 95}}, "ambient_edge_percent", 80.0},
        {{{"ambient_edge_percent", 33.33}}, "ambient_edge_percent", 33.3},
        {{{"output_gamma", 0.0}}, "output_gamma", 0.1},
        {{{"output_gamma", 7}}, "output_gamma", 5.0},
        {{{"output_gamma", 1.234}}, "output_gamma", 1.23},
        {{{"background_theme", "neon_nova"}, {"background_theme_options", options}}, "background_theme", "neon_nova"},
        {{{"background_theme", "neon_nova"}}, "background_theme", "aurora"},
        {{{"background_theme", "forest"}, {"background_theme_options", Json::array()}}, "background_theme", "forest"},
        {{{"language", "pt-BR"}}, "language", "system"},
        {{{"language", "zh-TW"}}, "language", "zh-TW"},
        {{{"capture_source", "wgc"}}, "capture_source", "gdi"},  // the same GetImage path
        {{{"capture_source", "dxgi"}}, "capture_source", "dxgi"},
        {{{"capture_source", "WGC"}}, "capture_source", "auto"},
        {{{"update_manifest_url", "  https://u.example/a.json \n"}}, "update_manifest_url", "https://u.example/a.json"},
        {{{"auto_start", "yes"}}, "auto_start", true},
    };
    for (const Case& c : cases) EXPECT_EQ(get_values_for(c.record)[c.key], c.expected) << c.record.dump();
  });
}

TEST(SettingsDialog, ControlsCarryTheirItemsAndTexts) {
  BRILVANE_WIDGET_TEST([] {
    SettingsDialog dialog(nullptr, I18N().at("zh-CN"), Json::object(), "id", {});
    EXPECT_EQ(dialog.windowTitle(), I18N().at("zh-CN").text("settings"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.size(), QSize(860, 560));
    ASSERT_EQ(dialog.tabs->count(), 2);
    EXPECT_EQ(dialog.tabs->tabText(1), I18N().at("zh-CN").text("feedback"));

    ASSERT_EQ(dialog.cmb_output_rate->count(), 3);
    // The text shown and the value behind it are separate: "30 Hz" for the reader, the number 30
    // as item data.
    EXPECT_EQ(dialog.cmb_output_rate->itemText(2), "30 Hz");
    EXPECT_EQ(dialog.cmb_output_rate->itemData(2).toInt(), 30);
    ASSERT_EQ(dialog.cmb_language->count(), 12);
    // Languages are listed under their own names whatever the dialog's language is; the code is
    // kept in the item data.
    EXPECT_EQ(dialog.cmb_language->itemText(1), QStringLiteral("简体中文"));
    EXPECT_EQ(dialog.cmb_language->itemData(11).toString(), "tr-TR");
    ASSERT_EQ(dialog.cmb_background_theme->count(), 5) << "no options: the five built-in themes";
    EXPECT_EQ(dialog.cmb_background_theme->itemData(2).toString(), "ocean");
    // Each row is a path of its own and names it: no two rows name the same X11 path.
    ASSERT_EQ(dialog.cmb_capture_source->count(), 3);
    QStringList paths;
    // Starts at 1 because row 0 is the automatic choice and names no path.
    for (int i = 1; i < 3; ++i) {
      const QString row = dialog.cmb_capture_source->itemText(i);
      EXPECT_TRUE(row.contains("X11")) << "the choices name the X11 capture paths";
      // Cuts off what stands in front of "X11", so that two rows which differ only there still
      // count as the same path.
      paths << row.mid(row.indexOf("X11"));
    }
    // removeDuplicates returns how many entries it took out, so 0 means that the rows are all
    // different.
    EXPECT_EQ(paths.removeDuplicates(), 0) << paths.join(" | ").toStdString();
    EXPECT_TRUE(dialog.chk_auto_start_admin->text().contains("Linux")) << "the caption says it is not available";
    EXPECT_EQ(dialog.lbl_hotkeys_help->text(), I18N().at("zh-CN").text("hotkeys_help"));
    EXPECT_TRUE(dialog.speed_group->exclusive());
    // One button for each speed: slow, normal, fast and ultra.
    EXPECT_EQ(dialog.speed_group->buttons().size(), 4);
    EXPECT_DOUBLE_EQ(dialog.spin_output_gamma->singleStep(), 0.05);
    EXPECT_EQ(dialog.spin_ambient_edge_percent->suffix(), "%");
    EXPECT_EQ(dialog.edit_update_manifest->placeholderText(), "https://.../latest.json");

    // A table without the dialog's texts shows the English ones, and no hot-key help.
    const TextTable empty;
    // The table is declared before the dialog because the dialog keeps referring to it.
    SettingsDialog bare(nullptr, empty, Json::object(), "id", {});
    EXPECT_EQ(bare.windowTitle(), "Settings");
    EXPECT_EQ(bare.btn_ok->text(), "Save");
    EXPECT_EQ(bare.cmb_background_theme->itemText(2), "Deep Ocean");
    EXPECT_EQ(bare.cmb_capture_source->itemText(1), english().text("src_dxgi"));
    EXPECT_EQ(bare.chk_auto_start_admin->text(), english().text("opt_auto_start_admin"));
    EXPECT_TRUE(bare.lbl_hotkeys_help->text().isEmpty());
  });
}

TEST(SettingsDialog, TheUpdateRowHandsOverTheTrimmedAddressAndNothingEscapesItsButtons) {
  BRILVANE_WIDGET_TEST([] {
    std::vector<std::string> checked;
    int i18n_checks = 0;
    // The last two arguments are the callbacks of the update check and of the language check.
    SettingsDialog dialog(nullptr, english(), Json::object(), "id", {}, {},
                          [&](const std::string& url) { checked.push_back(url); }, [&] { ++i18n_checks; });
    dialog.edit_update_manifest->setText("  https://u.example/m.json  ");
    dialog.btn_check_update->click();
    dialog.btn_check_i18n->click();
    // Exactly one entry: one click gives one call, and the spaces around the address are removed
    // before the callback sees it.
    EXPECT_EQ(checked, (std::vector<std::string>{"https://u.example/m.json"}));
    EXPECT_EQ(i18n_checks, 1);

    SettingsDialog silent(nullptr, english(), Json::object(), "id", {});
    silent.btn_check_update->click();  // no callbacks: nothing happens
    silent.btn_check_i18n->click();

    // Qt does not support exceptions that leave a slot, so the dialog has to catch what a callback
    // throws. Reaching the line after the two clicks already shows that it did.
    SettingsDialog failing(nullptr, english(), Json::object(), "id", {}, {},
                           [](const std::string&) { throw std::runtime_error("no network"); },
                           [] { throw std::runtime_error("broken"); });
    failing.btn_check_update->click();
    failing.btn_check_i18n->click();
    EXPECT_EQ(failing.result(), 0) << "the dialog stays open";
  });
}

TEST(SettingsDialog, SaveAcceptsAndCancelRejects) {
  BRILVANE_WIDGET_TEST([] {
    // accept and reject set the result even without a running modal loop, so clicking the buttons
    // is enough here.
    SettingsDialog saved(nullptr, english(), Json::object(), "id", {});
    saved.btn_ok->click();
    EXPECT_EQ(saved.result(), QDialog::Accepted);
    SettingsDialog cancelled(nullptr, english(), Json::object(), "id", {});
    cancelled.btn_cancel->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
  });
}

// Enter saves wherever it is typed on the settings page; the update and language checks run only
// when their buttons are clicked.
TEST(SettingsDialog, EnterSavesAndNeverRunsTheChecks) {
  BRILVANE_WIDGET_TEST([] {
    // Functions and not widgets, because each round builds a new dialog and the widget exists only
    // then.
    const std::vector<std::pair<const char*, std::function<QWidget*(SettingsDialog&)>>> places = {
        {"update address", [](SettingsDialog& d) -> QWidget* { return d.edit_update_manifest; }},
        {"gamma", [](SettingsDialog& d) -> QWidget* { return d.spin_output_gamma; }},
        {"first switch", [](SettingsDialog& d) -> QWidget* { return d.chk_auto_start; }},
    };
    for (const auto& [name, place] : places) {
      // One counter for both checks, since neither may run.
      int checks = 0;
      SettingsDialog dialog(nullptr, english(), Json::object(), "id", {}, {},
                            [&](const std::string&) { ++checks; }, [&] { ++checks; });
      // Shown and processed first, so that focus and the choice of the default button are settled
      // as they are for a user.
      dialog.show();
      QApplication::processEvents();
      QWidget* typed_in = place(dialog);
      typed_in->setFocus();
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      // A key press that the focused widget does not use travels up to the dialog, which clicks
      // its default button. Push buttons in a QDialog can take over that role by themselves, and
      // then Enter would start a check instead of saving.
      QApplication::sendEvent(typed_in, &enter);
      QApplication::processEvents();
      EXPECT_EQ(checks, 0) << name;
      EXPECT_EQ(dialog.result(), QDialog::Accepted) << name;
    }
  });
}

// Every control of the settings page lies inside the page (the rows inside their scrolled area)
// and gets at least the width it needs; the dialog fits its screen with Save and Cancel in view and
// scrolls its rows only when the screen is too low for all of them.
TEST(SettingsDialog, NothingIsClippedInLatinCjkAndLongLanguages) {
  BRILVANE_WIDGET_TEST([] {
    for (const char* lang : {"en-US", "zh-CN", "de-DE", "ru-RU", "fr-FR"}) {
      SettingsDialog dialog(nullptr, I18N().at(lang), Json::object(), "id", {});
      dialog.show();
      QApplication::processEvents();
      // The available area leaves out panels and docks, so it is the height that the dialog may
      // really use.
      const int screen_height = dialog.screen()->availableGeometry().height();
      const QWidget* rows = dialog.settings_scroll->widget();
      // How much of the rows lies outside the view: rows 700 high in a viewport of 620 leave 80
      // hidden; zero or less means that they all fit.
      const int hidden = rows->height() - dialog.settings_scroll->viewport()->height();
      EXPECT_LE(dialog.height(), screen_height) << lang;
      // Scrolling is accepted only when the dialog is within 40 pixels of the usable height. On a
      // screen with 800 usable pixels, hidden rows need a dialog at least 760 high.
      EXPECT_TRUE(hidden <= 0 || dialog.height() >= screen_height - 40) << lang << ": rows scroll on a high screen";
      // Each button is mapped into the dialog's own coordinates, because its position is relative
      // to its parent.
      for (QPushButton* button : {dialog.btn_ok, dialog.btn_cancel})
        EXPECT_TRUE(dialog.rect().contains(QRect(button->mapTo(&dialog, QPoint(0, 0)), button->size()))) << lang;
      for (QWidget* child : dialog.settings_tab->findChildren<QWidget*>()) {
        // Hidden widgets do not take part in the layout, so their geometry says nothing.
        if (!child->isVisible()) continue;
        // A row is measured against the whole scrolled widget and not against the viewport;
        // otherwise a row that is merely scrolled out of view would count as clipped.
        const QWidget* page = rows->isAncestorOf(child) ? rows : dialog.settings_tab;
        const QRect box(child->mapTo(page, QPoint(0, 0)), child->size());
        EXPECT_TRUE(page->rect().contains(box)) << lang << " " << child->metaObject()->className() << " "
                                                << child->objectName().toStdString();
        // These carry a caption that is cut off when the control is narrower than its hint. Input
        // fields and lists may be narrower, so they are only checked for lying inside the page.
        if (qobject_cast<QCheckBox*>(child) || qobject_cast<QRadioButton*>(child) || qobject_cast<QPushButton*>(child)) {
          EXPECT_GE(child->width(), child->sizeHint().width())
              << lang << " " << qobject_cast<QAbstractButton*>(child)->text().toStdString();
        }
      }
    }
  });
}

TEST(SettingsDialog, TheSettingsButtonAppliesASavedDialogAndNothingOfACancelledOne) {
  BRILVANE_WIDGET_TEST([] {
    test::TempFolder xdg;
    test::ScopedEnv env;
    // Set before the window is used, since applying settings may write a start entry below this
    // folder.
    env.set("XDG_CONFIG_HOME", xdg.path().string());

    test::RecordingSettingsWindow w;
    // Has to be called before the dialog is opened: the timer waits until the modal loop runs and
    // then edits and closes the dialog. save and gamma are captured by value because answer has
    // returned by then.
    const auto answer = [&w](bool save, double gamma) {
      QTimer::singleShot(0, [&w, save, gamma] {
        auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->lbl_hotkeys_help->text(), w.hotkey_help) << "the hot-key help names the keys in force";
        dialog->spin_output_gamma->setValue(gamma);
        (save ? dialog->btn_ok : dialog->btn_cancel)->click();
      });
    };
    // Shared by both openings, so the second one also shows that the cancelled 3.0 did not stay
    // behind.
    QPointer<SettingsDialog> kept;
    answer(false, 3.0);
    EXPECT_FALSE(open_settings_dialog(w, nullptr, "01234567890123456789", {}, kept));
    // A cancelled dialog must not reach the apply steps at all: no step, no controller call, no
    // log line and, below, no file.
    EXPECT_TRUE(w.steps.empty() && w.controller.calls.empty() && w.log_lines.empty());
    EXPECT_FALSE(std::filesystem::exists(w.settings_file()));
    EXPECT_EQ(w.preferences.output_gamma, 1.0);

    answer(true, 2.5);
    EXPECT_TRUE(open_settings_dialog(w, nullptr, "01234567890123456789", {}, kept));
    EXPECT_EQ(w.preferences.output_gamma, 2.5);
    // The gamma is stored in a second place as well, under hid, and both have to follow the
    // dialog.
    EXPECT_EQ(testing::read_json_file(w.settings_file())["hid"]["led_gamma"], 2.5);
    EXPECT_EQ(w.log_lines.back(), "Settings updated");
  });
}

// The window keeps one dialog and each opening finds it as a new one would be: the record's
// values, the settings tab in front, the first size, an empty feedback form whose earlier ticket
// tells nobody; another language makes another dialog.
TEST(SettingsDialog, EachOpeningOfTheKeptDialogStartsAfresh) {
  BRILVANE_WIDGET_TEST([] {
    test::TempFolder xdg;
    test::ScopedEnv env;
    env.set("XDG_CONFIG_HOME", xdg.path().string());
    test::RecordingSettingsWindow w;
    test::RecordingPrompts prompts;
    std::vector<FeedbackTab::FeedbackDone> tickets;
    SettingsDialogCallbacks callbacks;
    // Only keeps the completion callback, so the ticket stays unanswered until the test calls it
    // during a later opening.
    callbacks.on_feedback = [&](const Json&, FeedbackTab::FeedbackDone done) { tickets.push_back(std::move(done)); };
    // The prompts are recorded instead of shown; a real box would block the modal loop with nobody
    // to close it.
    callbacks.prompts = &prompts;
    QWidget window;
    QPointer<SettingsDialog> kept;
    // Opens the dialog, lets while_open act on it and then cancels, so none of the edits is ever
    // applied. Capturing by reference works here because open_settings_dialog does not return
    // before the timer has run and the dialog is closed.
    const auto open = [&](const std::function<void(SettingsDialog&)>& while_open) {
      QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        while_open(*dialog);
        dialog->btn_cancel->click();
      });
      EXPECT_FALSE(open_settings_dialog(w, &window, "01234567890123456789", callbacks, kept));
    };

    // A QPointer turns null when its object is destroyed, which lets the last opening see that the
    // first dialog is gone.
    QPointer<SettingsDialog> first;
    Json shown;
    QSize first_size;
    // Leaves a trace in everything that the next opening has to reset: values, size, front tab and
    // a submitted feedback form.
    open([&](SettingsDialog& dialog) {
      first = &dialog;
      shown = dialog.get_values();
      first_size = dialog.size();
      dialog.spin_output_gamma->setValue(3.0);
      dialog.chk_auto_start->toggle();
      dialog.cmb_language->setCurrentIndex(dialog.cmb_language->count() - 1);
      dialog.resize(first_size + QSize(120, 80));
      dialog.tabs->setCurrentWidget(dialog.feedback_tab);
      dialog.feedback_form->edit_order_no->setText("A-17");
      dialog.feedback_form->edit_issue->setPlainText("the strip stays dark");
      dialog.feedback_form->btn_submit_feedback->click();
    });
    // The ticket was handed over and is still open, which the second opening needs.
    ASSERT_EQ(tickets.size(), 1u);

    // Changed between the openings, so a kept dialog that did not fetch the help text again would
    // show the old keys.
    w.hotkey_help = "Hotkeys in use: Ctrl+Alt+M";
    open([&](SettingsDialog& dialog) {
      EXPECT_EQ(first.data(), &dialog) << "the dialog of the first opening";
      EXPECT_EQ(dialog.get_values(), shown) << "the record's values, not the cancelled edits";
      EXPECT_EQ(dialog.lbl_hotkeys_help->text(), w.hotkey_help);
      EXPECT_EQ(dialog.tabs->currentWidget(), dialog.settings_tab);
      EXPECT_EQ(dialog.size(), first_size);
      EXPECT_TRUE(dialog.feedback_form->edit_order_no->text().isEmpty());
      EXPECT_TRUE(dialog.feedback_form->edit_issue->toPlainText().isEmpty());
      // The form was submitted and never answered, so the button must not still be waiting for
      // that ticket.
      EXPECT_TRUE(dialog.feedback_form->btn_submit_feedback->isEnabled());
      // The answer arrives while the same dialog is open for the second time. It belongs to the
      // earlier opening, so no box may appear.
      tickets[0]({});
      EXPECT_TRUE(prompts.boxes.empty()) << "the earlier opening's ticket tells nobody";
    });

    // The texts are set for one table, so a change of language cannot be served by the kept
    // dialog.
    w.preferences.language = "de-DE";
    open([&](SettingsDialog& dialog) {
      EXPECT_TRUE(first.isNull()) << "another dialog: the English one is gone";
      // Compares addresses: the dialog must refer to the window's active table itself and not to
      // another one with equal texts.
      EXPECT_EQ(&dialog._t, &w._active_text());
      EXPECT_EQ(dialog.windowTitle(), w._active_text().text("settings"));
    });
    // The replacement is held in kept too and is a child of the window, which therefore deletes
    // it.
    EXPECT_EQ(kept->parentWidget(), &window);
  });
}

}  // namespace
}  // namespace brilvane
