// What a box tells the user to do holds in the window it stands over, in every language: the
// OpenRGB help and the environment notice name the port the window asks (not OpenRGB's usual one)
// and the status bar's buttons as they read, or the host whose name could not be looked up or does
// not exist, and the hot-key warning and a failed start entry name the settings' switch as it
// reads, whether the box's text is the language's own or its base language's.
#include <gtest/gtest.h>

#include "ui/dialogs/startup_failure_text.h"
#include "ui/language_cases.h"
#include "ui/support/environment_check.h"
#include "ui/text/hotkey_texts.h"
#include "ui/text/text_catalog.h"

namespace brilvane {
namespace {

constexpr int SETTINGS_PORT = 6800;

class BoxTexts : public ::testing::TestWithParam<std::string_view> {
 protected:
  const TextTable& t = I18N().at(std::string(GetParam()));
};

// Each filled placeholder is gone, and the text names `shown` (a caption or a number).
void expect_names(const QString& text, const QString& shown, const char* what) {
  EXPECT_TRUE(text.contains(shown)) << what << " names \"" << shown.toStdString() << "\": " << text.toStdString();
  EXPECT_FALSE(text.contains('{')) << what << ": " << text.toStdString();
}

TEST_P(BoxTexts, TheOpenRgbAdviceNamesThePortAskedAndTheButtonsAsShown) {
  const QString port = QString::number(SETTINGS_PORT);
  for (const bool openrgb_running : {false, true}) {
    const QString help = openrgb_help_notice(t, openrgb_running, SETTINGS_PORT).body;
    expect_names(help, port, "the OpenRGB help");
    EXPECT_FALSE(help.contains("6742")) << help.toStdString();
  }
  expect_names(openrgb_help_notice(t, false, SETTINGS_PORT).body, t.text("env_repair"), "the OpenRGB help");

  const Json no_server = {{"is_windows", false}, {"openrgb_exe_found", true}, {"openrgb_sdk_listening", false}};
  const QString notice = _build_env_notice(no_server, t, true, false, SETTINGS_PORT)->body;
  for (const QString& shown : {port, t.text("env_check"), t.text("env_repair")})
    expect_names(notice, shown, "the environment notice");
  EXPECT_FALSE(notice.contains("6742")) << notice.toStdString();
  Json on_windows = no_server;
  on_windows["is_windows"] = true;
  const QString windows_notice = _build_env_notice(on_windows, t, true, false, SETTINGS_PORT)->body;
  for (const QString& shown : {t.text("env_check"), t.text("env_repair")})
    expect_names(windows_notice, shown, "the Windows environment notice");
}

// Where the name server did not answer for OpenRGB's host, both boxes name that host and leave
// out the server advice, which names the port.
TEST_P(BoxTexts, AnUnansweredLookupIsToldWithTheHostAndNoServerAdvice) {
  const QString host = "openrgb-pc.example";
  const QString help = openrgb_lookup_notice(t, host.toStdString()).body;
  expect_names(help, host, "the OpenRGB help");
  const Json unanswered = {{"is_windows", false},
                           {"openrgb_exe_found", true},
                           {"openrgb_sdk_listening", false},
                           {"openrgb_lookup_unanswered", true}};
  const QString notice = _build_env_notice(unanswered, t, true, false, SETTINGS_PORT, std::nullopt, host.toStdString())->body;
  expect_names(notice, host, "the environment notice");
  for (const QString& text : {help, notice})
    EXPECT_FALSE(text.contains(QString::number(SETTINGS_PORT))) << text.toStdString();
}

// Where OpenRGB's host name does not exist, the help and the notice both name that host, and both
// leave out the server advice, which names the port.
TEST_P(BoxTexts, AHostNameThatDoesNotExistIsToldWithTheHostAndNoServerAdvice) {
  const QString host = "no-such-host.invalid";
  const QString help = openrgb_host_not_found_notice(t, host.toStdString()).body;
  expect_names(help, host, "the OpenRGB help");
  const Json not_found = {{"is_windows", false},
                          {"openrgb_exe_found", true},
                          {"openrgb_sdk_listening", false},
                          {"openrgb_host_not_found", true}};
  const QString notice = _build_env_notice(not_found, t, true, false, SETTINGS_PORT, std::nullopt, host.toStdString())->body;
  expect_names(notice, host, "the environment notice");
  EXPECT_FALSE(notice.contains(t.text("env_issue_openrgb_sdk"))) << notice.toStdString();
  EXPECT_NE(help, openrgb_lookup_notice(t, host.toStdString()).body) << "told as a name server that did not answer";
  for (const QString& text : {help, notice})
    EXPECT_FALSE(text.contains(QString::number(SETTINGS_PORT))) << text.toStdString();
}

// Where no start here is in question (another machine refused, the port gave no answer, or a
// server answers at another address of this machine), both boxes name the host and the port, the
// last the address too, and neither offers the repair, which starts nothing there, nor the
// advice for OpenRGB's own SDK server on this machine.
TEST_P(BoxTexts, NoStartHereIsOfferedWhereNoneWouldHelp) {
  const std::string host = "openrgb-pc.example";
  const QString port = QString::number(SETTINGS_PORT);
  const struct {
    const char* name;
    const char* flag;
    Json value;
    std::vector<QString> named;
  } cases[] = {
      {"another machine refused", "openrgb_host_other_machine", true, {QString::fromStdString(host), port}},
      {"the port gave no answer", "openrgb_port_no_answer", true, {QString::fromStdString(host), port}},
      {"a server answers elsewhere here", "openrgb_server_elsewhere", "127.0.0.1",
       {QString::fromStdString(host), port, "127.0.0.1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json report = {{"is_windows", false}, {"openrgb_exe_found", true}, {"openrgb_sdk_listening", false}};
    report[c.flag] = c.value;
    ASSERT_TRUE(openrgb_help_due(report, true));
    const QString help = openrgb_help_for_report(report, t, true, host, SETTINGS_PORT).body;
    const QString notice = _build_env_notice(report, t, true, false, SETTINGS_PORT, std::nullopt, host)->body;
    for (const QString& shown : c.named) {
      expect_names(help, shown, "the OpenRGB help");
      expect_names(notice, shown, "the environment notice");
    }
    for (const QString& text : {help, notice}) EXPECT_FALSE(text.contains(t.text("env_repair"))) << text.toStdString();
    for (const bool running : {false, true}) EXPECT_NE(help, openrgb_help_notice(t, running, SETTINGS_PORT).body);
    EXPECT_FALSE(notice.contains(t.text("env_issue_openrgb_sdk"))) << notice.toStdString();
    // Our program is not needed there: a missing one is no reason to hold the help back.
    report["openrgb_exe_found"] = false;
    EXPECT_TRUE(openrgb_help_due(report, true));
    EXPECT_FALSE(_build_env_notice(report, t, true, false, SETTINGS_PORT, std::nullopt, host)
                     ->body.contains(t.text("env_issue_openrgb_exe")));
  }
}

TEST_P(BoxTexts, TheHotkeyWarningNamesTheSettingsSwitchAsShown) {
  const QString warning = hotkey_warning_text(t, {true, {}, {"Ctrl+Alt+1"}});
  expect_names(warning, t.text("opt_global_hotkeys"), "the hot-key warning");
}

TEST_P(BoxTexts, AStartEntryFailureNamesTheSettingsSwitchAsShown) {
  for (const bool on : {false, true}) {
    const QStringList lines = startup_failure_lines({false, "run_key_error: cannot write /x; task_not_found"},
                                                    {on, false}, false, t);
    ASSERT_EQ(lines.size(), 1);
    expect_names(lines[0], t.text("opt_auto_start"), on ? "the failed switch-on" : "the failed switch-off");
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, BoxTexts, test::window_languages(), test::language_case_name);

}  // namespace
}  // namespace brilvane
