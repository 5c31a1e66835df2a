// The environment check: which notice a report gives, the worker that diagnoses off the GUI
// thread, the start-up gate that holds notices back, the once-per-run boxes and the repair lines.
#include "ui/support/environment_check.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScopeGuard>
#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>

#include "support/fake_process_control.h"
#include "ui/application_child.h"
#include "ui/event_loop.h"
#include "ui/support/local_http_server.h"
#include "ui/support/recording_prompts.h"
#include "ui/support/english_texts.h"
#include "ui/text/text_catalog.h"

namespace brilvane {
namespace {

constexpr int PORT = 6742;
constexpr int SETTINGS_PORT = 6800;  // a window whose settings name another port

Json report_map(bool is_windows, bool is_admin, bool pawnio, bool exe, bool sdk, bool lookup_unanswered = false,
                bool host_not_found = false) {
  return env_report_to_dict(
      EnvReport{is_windows, is_admin, pawnio, exe, sdk, false, "summary", lookup_unanswered, host_not_found});
}

// A report of the name server's silence for OpenRGB's host name: the port could not be looked at.
Json unanswered_map(bool is_windows, bool pawnio, bool exe) {
  return report_map(is_windows, false, pawnio, exe, false, /*lookup_unanswered=*/true);
}

// A report of a host name for OpenRGB that has no address: the port could not be looked at.
Json not_found_map(bool is_windows, bool pawnio, bool exe) {
  return report_map(is_windows, false, pawnio, exe, false, false, /*host_not_found=*/true);
}

TEST(EnvNotice, ListsTheIssuesOfTheFeaturesThatAreOn) {
  const auto issues = [](const Json& report, bool openrgb, bool pawnio) -> QString {
    const auto notice = _build_env_notice(report, test::english_texts(), openrgb, pawnio, PORT);
    return notice ? notice->body : QString("none");
  };
  const QString intro = test::english_texts().text("env_notice_intro");
  const auto filled = [](const char* key) {
    return fill_env_text(test::english_texts().text(key), test::english_texts(), PORT);
  };
  const QString actions = "\n\n" + filled("env_notice_actions");
  const QString linux_actions = "\n\n" + filled("env_notice_actions_linux");
  const QString pawnio = "\n- " + test::english_texts().text("env_issue_pawnio");
  const QString admin = "\n- " + test::english_texts().text("env_issue_admin");
  const QString exe = "\n- " + test::english_texts().text("env_issue_openrgb_exe");
  const QString sdk = "\n- " + test::english_texts().text("env_issue_openrgb_sdk");

  EXPECT_EQ(issues(report_map(true, true, false, true, false), true, true), intro + pawnio + sdk + actions);
  EXPECT_EQ(issues(report_map(true, false, false, true, true), true, false), "none");  // PawnIO off
  EXPECT_EQ(issues(report_map(false, false, false, true, true), true, true), "none");  // not Windows
  EXPECT_EQ(issues(report_map(true, false, true, true, true), false, true), intro + admin + actions);
  EXPECT_EQ(issues(report_map(false, true, true, false, false), true, true), intro + exe + linux_actions);
  // A server answers: no program of ours is needed to start one (the shipped settings name none here).
  EXPECT_EQ(issues(report_map(false, false, false, false, true), true, true), "none");
  EXPECT_FALSE(linux_actions.contains("PawnIO") || linux_actions.contains("administrator"));
  EXPECT_TRUE(linux_actions.contains("openrgb --server"));
  EXPECT_EQ(issues(Json{{"openrgb_exe_found", true}}, true, true), "none");  // missing keys add nothing
  EXPECT_EQ(issues(Json::object(), true, true), "none");

  // The name server did not answer for OpenRGB's host: whether a server answers is not known, so
  // the notice says what was seen instead of a closed port or a missing program, naming the host
  // the window asks (here the shipped one), and advises no server start for it alone.
  const QString lookup = "\n- " + fill_placeholders(test::english_texts().text("env_issue_openrgb_lookup"),
                                                    {{"host", QString::fromStdString(OpenRGBTransportOptions{}.host)}});
  EXPECT_EQ(issues(unanswered_map(false, true, true), true, true), intro + lookup);
  EXPECT_EQ(issues(unanswered_map(false, true, false), true, true), intro + lookup);
  EXPECT_EQ(issues(unanswered_map(true, true, true), true, true), intro + admin + lookup + actions);
  EXPECT_EQ(issues(unanswered_map(false, true, true), false, true), "none");  // OpenRGB off

  // OpenRGB's host name does not exist: the same, naming the host the window asks.
  const auto not_found = [](const Json& report, bool openrgb, bool pawnio) -> QString {
    const auto notice =
        _build_env_notice(report, test::english_texts(), openrgb, pawnio, PORT, std::nullopt, "no-such-host.invalid");
    return notice ? notice->body : QString("none");
  };
  const QString missing_name = "\n- " + fill_placeholders(test::english_texts().text("env_issue_openrgb_host_not_found"),
                                                          {{"host", "no-such-host.invalid"}});
  EXPECT_TRUE(missing_name.contains("“no-such-host.invalid”")) << missing_name.toStdString();
  EXPECT_EQ(not_found(not_found_map(false, true, true), true, true), intro + missing_name);
  EXPECT_EQ(not_found(not_found_map(false, true, false), true, true), intro + missing_name);
  EXPECT_EQ(not_found(not_found_map(true, true, true), true, true), intro + admin + missing_name + actions);
  EXPECT_EQ(not_found(not_found_map(false, true, true), false, true), "none");  // OpenRGB off

  TextTable without_actions = test::english_texts();
  without_actions.set("env_notice_actions", "");
  const auto bare = _build_env_notice(report_map(true, true, true, true, false), without_actions, true, false, PORT);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->body, intro + sdk);
  without_actions.set("env_notice_actions_linux", "");
  EXPECT_EQ(_build_env_notice(report_map(false, true, true, true, false), without_actions, true, false, PORT)->body,
            intro + sdk);
  EXPECT_EQ(bare->title, test::english_texts().text("env_notice_title"));
  EXPECT_EQ(_build_env_notice(report_map(false, true, true, true, false), TextTable(), true, false, PORT)->title,
            "Environment Check");
}

// The device rule is advised only while the controller cannot be opened, and then as the command
// that installs the rule shipped beside the program, wherever that is.
TEST(EnvNotice, TheDeviceRuleOnlyWhileTheControllerIsNotReachable) {
  const Json linux_report = report_map(false, true, true, true, false);
  const QString command =
      "cp '/opt/Bril vane/packaging/70-brilvane.rules' /etc/udev/rules.d/ && udevadm control --reload-rules";
  EXPECT_EQ(QString::fromStdString(controller_rule_command("/opt/Bril vane")), command);
  EXPECT_EQ(controller_rule_command("/tmp/it's"),
            "cp '/tmp/it'\\''s/packaging/70-brilvane.rules' /etc/udev/rules.d/ && udevadm control --reload-rules");

  const QString reachable = _build_env_notice(linux_report, test::english_texts(), true, false, PORT)->body;
  EXPECT_FALSE(reachable.contains("udev") || reachable.contains("packaging/")) << reachable.toStdString();
  const QString unreachable = _build_env_notice(linux_report, test::english_texts(), true, false, PORT,
                                                controller_rule_command("/opt/Bril vane"))
                                  ->body;
  EXPECT_TRUE(unreachable.endsWith("\n\n" + fill_placeholders(test::english_texts().text("env_notice_udev_linux"),
                                                              {{"command", command}})))
      << unreachable.toStdString();
  EXPECT_TRUE(unreachable.contains("\n" + command + "\n"));
  // Windows has no udev.
  EXPECT_FALSE(_build_env_notice(report_map(true, true, true, true, false), test::english_texts(), true, false, PORT,
                                 controller_rule_command("/opt"))
                   ->body.contains("udev"));

  // With OpenRGB healthy (a server answers, with or without a program of ours to start one), the
  // access to the controller is the only problem: the notice is the rule alone.
  const QString rule_alone =
      fill_placeholders(test::english_texts().text("env_notice_udev_linux"), {{"command", command}});
  for (const Json& healthy : {report_map(false, false, false, true, true), report_map(false, false, false, false, true)}) {
    EXPECT_FALSE(_build_env_notice(healthy, test::english_texts(), true, false, PORT));
    const auto notice =
        _build_env_notice(healthy, test::english_texts(), true, false, PORT, controller_rule_command("/opt/Bril vane"));
    ASSERT_TRUE(notice) << healthy.dump();
    EXPECT_EQ(notice->body, rule_alone);
    EXPECT_EQ(notice->title, test::english_texts().text("env_notice_title"));
  }
  EXPECT_FALSE(_build_env_notice(report_map(true, true, true, true, true), test::english_texts(), true, true, PORT,
                                 controller_rule_command("/opt")));
}

// The window's check asks for the controller's state when the notice shows; while no device scan
// has told it yet, the notice waits for one, and then advises the rule only if the controller is
// away, also when OpenRGB is healthy.
TEST(EnvironmentCheck, TheNoticeAdvisesTheRuleOnlyWhileTheControllerIsAway) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    int failures = 0;
    for (const bool openrgb_healthy : {false, true})
      for (const bool reachable : {true, false}) {
        test::RecordingPrompts prompts;
        std::optional<bool> state;  // no scan has told it yet
        int asked = 0;              // how often the notice has asked for it
        EnvironmentCheck check({.active_text = []() -> const TextTable& { return test::english_texts(); },
                                .controller_reachable =
                                    [&state, &asked] {
                                      ++asked;
                                      return state;
                                    },
                                .program_folder = "/opt/brilvane",
                                .prompts = &prompts},
                               true, false);
        check.flush_startup_notices();
        check.maybe_show_env_notice(report_map(false, true, true, true, openrgb_healthy));
        // The waiting notice has looked again, and found the state still unknown.
        if (!test::process_events_until([&] { return asked >= 2; })) failures += 10000;
        if (!prompts.boxes.empty()) failures += 10;  // shown before the controller's state was known
        state = reachable;
        // The next look finds the state and decides, within the same call.
        const int looks = asked;
        if (!test::process_events_until([&] { return asked > looks; })) failures += 100;
        const size_t expected = openrgb_healthy && reachable ? 0 : 1;
        if (prompts.boxes.size() != expected) failures += 1000;
        const bool advised = !prompts.boxes.empty() &&
                             prompts.boxes[0].text.contains("'/opt/brilvane/packaging/70-brilvane.rules'");
        if (advised == reachable) ++failures;
      }
    return failures;
  });
}

TEST(EnvNotice, OpenRgbHelpOnlyWhenTheServerIsThereButItsPortIsNot) {
  EXPECT_TRUE(openrgb_help_due(report_map(false, false, false, true, false), true));
  EXPECT_FALSE(openrgb_help_due(report_map(false, false, false, true, false), false));
  EXPECT_FALSE(openrgb_help_due(report_map(false, false, false, false, false), true));
  EXPECT_FALSE(openrgb_help_due(report_map(false, false, false, true, true), true));
  EXPECT_FALSE(openrgb_help_due(Json::object(), true));
  EXPECT_TRUE(openrgb_help_due(unanswered_map(false, false, true), true));
  EXPECT_FALSE(openrgb_help_due(unanswered_map(false, false, false), true));
}

// OpenRGB runs when a process runs its server program, whichever way the table shows it (the
// name of the running image, or of the program started, as for an AppImage whose image is hidden).
// Only then does the help say that it runs; otherwise that it is installed and not started.
TEST(EnvNotice, TheOpenRgbHelpSaysItRunsOnlyWhileAnOpenRgbProcessRuns) {
  struct Case {
    const char* name;
    std::vector<ProcessEntry> table;
    bool running;
  };
  const ProcessEntry own{.pid = 10, .executable_name = "brilvane", .command_name = "brilvane"};
  const Case cases[] = {
      {"nothing runs", {}, false},
      {"only other programs", {own, {.pid = 11, .executable_name = "openrgb-tools", .command_name = "openrgbd"}}, false},
      {"the server program", {own, {.pid = 12, .executable_name = "openrgb", .command_name = "openrgb"}}, true},
      {"an AppImage, its image hidden", {{.pid = 13, .command_name = "OpenRGB_0.9_x86_64.AppImage"}}, true},
      {"another user's server", {{.pid = 14, .uid = 0, .executable_name = "openrgb"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeProcessControl processes;
    processes.table = c.table;
    EXPECT_EQ(openrgb_process_running(processes), c.running);
    const EnvNotice help = openrgb_help_notice(test::english_texts(), openrgb_process_running(processes), PORT);
    EXPECT_EQ(help.title, test::english_texts().text("openrgb_help_title"));
    const char* body = c.running ? "openrgb_help_body" : "openrgb_help_not_started";
    EXPECT_EQ(help.body, fill_env_text(test::english_texts().text(body), test::english_texts(), PORT));
  }
  for (const char* language : {"en-US", "zh-CN"}) {
    const TextTable& t = I18N().at(language);
    EXPECT_NE(t.text("openrgb_help_body"), t.text("openrgb_help_not_started")) << language;
  }
}

// A window stand-in: the queue the worker writes to, the debug lines, the boxes.
struct CheckFixture {
  std::mutex mutex;
  std::vector<std::string> queued;
  std::vector<QString> debug_lines;
  test::RecordingPrompts prompts;
  std::function<EnvReport()> diagnose = [] { return EnvReport{false, false, false, true, false, false, "s1"}; };
  EnvRepairResult repair_result{{"openrgb_start=attempted"}, {"relaunch_failed"}, false, {}};

  EnvironmentCheck::Host host() {
    return {.diagnose = [this] { return diagnose(); },
            .repair = [this] { return repair_result; },
            .enqueue_line = [this](std::string line) {
              std::lock_guard lock(mutex);
              queued.push_back(std::move(line));
            },
            .append_debug_line = [this](const QString& line) { debug_lines.push_back(line); },
            .active_text = []() -> const TextTable& { return test::english_texts(); },
            .openrgb_port = [] { return SETTINGS_PORT; },
            .prompts = &prompts};
  }
  size_t queued_count() {
    std::lock_guard lock(mutex);
    return queued.size();
  }
};

// What the help box says follows what the check saw: a port that refused while OpenRGB runs gets
// the SDK-server advice, a host name the name server did not answer for, or one that does not
// exist, gets that said (naming the host), and no SDK-server advice, whether OpenRGB runs or not.
TEST(EnvironmentCheck, TheOpenRgbHelpSaysWhatTheCheckSaw) {
  const std::string host = "openrgb-pc.example";
  const EnvNotice sdk_advice = openrgb_help_notice(test::english_texts(), true, SETTINGS_PORT);
  const EnvNotice not_started = openrgb_help_notice(test::english_texts(), false, SETTINGS_PORT);
  const EnvNotice lookup = openrgb_lookup_notice(test::english_texts(), host);
  const EnvNotice not_found = openrgb_host_not_found_notice(test::english_texts(), host);
  for (const EnvNotice& naming : {lookup, not_found}) {
    EXPECT_TRUE(naming.body.contains(QString::fromStdString("“" + host + "”"))) << naming.body.toStdString();
    EXPECT_EQ(naming.title, test::english_texts().text("openrgb_help_title"));
    EXPECT_FALSE(naming.body.contains(QString::number(SETTINGS_PORT))) << "no advice about the SDK port";
  }
  EXPECT_NE(lookup.body, not_found.body);
  struct Case {
    const char* name;
    Json report;
    bool openrgb_running;
    EnvNotice expected;
  };
  const Case cases[] = {
      {"the port refused, OpenRGB runs", report_map(false, false, false, true, false), true, sdk_advice},
      {"the port refused, OpenRGB does not run", report_map(false, false, false, true, false), false, not_started},
      {"no answer for the host name, OpenRGB runs", unanswered_map(false, false, true), true, lookup},
      {"no answer for the host name, OpenRGB does not run", unanswered_map(false, false, true), false, lookup},
      {"no such host name, OpenRGB runs", not_found_map(false, false, true), true, not_found},
      {"no such host name, OpenRGB does not run", not_found_map(false, false, true), false, not_found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckFixture f;
    EnvironmentCheck::Host host_of_check = f.host();
    host_of_check.openrgb_host = [host] { return host; };
    EnvironmentCheck check(host_of_check, true, false);
    check.flush_startup_notices();
    check.maybe_show_openrgb_help(c.report, c.openrgb_running);
    ASSERT_EQ(f.prompts.boxes.size(), 1u);
    EXPECT_EQ(f.prompts.boxes[0].title, c.expected.title);
    EXPECT_EQ(f.prompts.boxes[0].text, c.expected.body);
  }
}

TEST(EnvironmentCheck, WorkerReportsAndTheNoticeWaitsForTheFirstShow) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    CheckFixture f;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    f.diagnose = [released] {
      released.wait();
      return EnvReport{false, false, false, true, false, false, "s1"};
    };
    EnvironmentCheck check(f.host(), true, false);
    check.check();
    check.check();  // a second click while the check runs does nothing
    release.set_value();
    if (!test::process_events_until([&] { return !check.running() && f.queued_count() == 1; })) return 1;
    QCoreApplication::processEvents();
    if (f.queued != std::vector<std::string>{"[env] s1"}) return 2;
    if (check.last_report()["summary"] != "s1") return 3;
    if (!f.prompts.boxes.empty()) return 4;  // held back until the window was shown

    check.flush_startup_notices();
    if (f.prompts.kinds() != QStringList{"information"}) return 5;
    if (f.prompts.boxes[0].title != test::english_texts().text("env_notice_title")) return 6;

    // Later checks only write their line.
    check.check();
    if (!test::process_events_until([&] { return !check.running() && f.queued_count() == 2; })) return 7;
    QCoreApplication::processEvents();
    return f.prompts.boxes.size() == 1 ? 0 : 8;
  });
}

TEST(EnvironmentCheck, ACleanReportMarksNothingAndAFailureOnlyLogs) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    CheckFixture f;
    EnvironmentCheck check(f.host(), true, false);
    check.flush_startup_notices();
    f.diagnose = [] { return EnvReport{false, false, false, true, true, true, "clean"}; };
    check.check();
    if (!test::process_events_until([&] { return !check.running() && f.queued_count() == 1; })) return 1;
    QCoreApplication::processEvents();
    if (!f.prompts.boxes.empty()) return 2;

    f.diagnose = []() -> EnvReport { throw std::runtime_error("port scan broke"); };
    check.check();
    if (!test::process_events_until([&] { return !check.running() && f.queued_count() == 2; })) return 3;
    if (f.queued.back() != "[env] check failed: port scan broke") return 4;
    if (check.last_report()["summary"] != "clean") return 5;  // the old report stays

    f.diagnose = [] { return EnvReport{false, false, false, false, false, false, "no exe"}; };
    check.check();
    if (!test::process_events_until([&] { return !check.running() && f.queued_count() == 3; })) return 6;
    QCoreApplication::processEvents();
    return f.prompts.kinds() == QStringList{"information"} ? 0 : 7;
  });
}

TEST(EnvironmentCheck, PendingReportsShowNoticeThenHelpOnceEach) {
  CheckFixture f;
  EnvironmentCheck check(f.host(), true, false);
  const Json clean = report_map(false, false, false, true, true);
  const Json sdk_closed = report_map(false, false, false, true, false);
  check.maybe_show_env_notice(clean);
  check.maybe_show_env_notice(sdk_closed);  // the latest report counts
  check.maybe_show_openrgb_help(sdk_closed, true);
  check.maybe_show_openrgb_help(sdk_closed, false);
  EXPECT_TRUE(f.prompts.boxes.empty());
  check.flush_startup_notices();
  ASSERT_EQ(f.prompts.kinds(), (QStringList{"information", "information"}));
  EXPECT_EQ(f.prompts.boxes[1].title, test::english_texts().text("openrgb_help_title"));
  EXPECT_EQ(f.prompts.boxes[1].text, openrgb_help_notice(test::english_texts(), false, SETTINGS_PORT).body)
      << "what held back counts as it was when the latest report came, and names the window's port";
  check.maybe_show_env_notice(sdk_closed);
  check.maybe_show_openrgb_help(sdk_closed, true);
  EXPECT_EQ(f.prompts.boxes.size(), 2u);

  CheckFixture g;
  EnvironmentCheck empty_pending(g.host(), true, false);
  empty_pending.maybe_show_env_notice(Json::object());
  empty_pending.flush_startup_notices();
  EXPECT_TRUE(g.prompts.boxes.empty());
}

// A start-up box (the hot-key warning, say) is open: the notice waits until it is answered rather
// than stacking a second modal box over it.
TEST(EnvironmentCheck, TheNoticeWaitsWhileAnotherBoxIsOpen) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    CheckFixture f;
    EnvironmentCheck::Host host = f.host();
    int looks = 0;  // each look at the waiting notice asks for the controller's state first
    host.controller_reachable = [&looks] {
      ++looks;
      return std::optional<bool>(true);
    };
    EnvironmentCheck check(host, true, false);
    QDialog open_box;
    open_box.setModal(true);
    open_box.show();
    if (QApplication::activeModalWidget() != &open_box) return 1;
    check.maybe_show_env_notice(report_map(false, false, false, true, false));
    check.flush_startup_notices();
    check.maybe_show_openrgb_help(report_map(false, false, false, true, false), false);
    // Both boxes have been looked at again (in one pass) while the other box was still open.
    const int before = looks;
    if (!test::process_events_until([&] { return looks > before; })) return 5;
    if (!f.prompts.boxes.empty()) return 2;
    open_box.accept();
    if (!test::process_events_until([&] { return f.prompts.boxes.size() == 2; })) return 3;
    return f.prompts.boxes[1].title == test::english_texts().text("openrgb_help_title") ? 0 : 4;
  });
}

// The repair may wait seconds for an OpenRGB server to start: it runs on the worker, never two
// at a time and never beside a check, and its lines reach the debug queue.
TEST(EnvironmentCheck, RepairRunsOnTheWorkerAndLogsEachLine) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    CheckFixture f;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    int repairs = 0, diagnoses = 0;
    EnvironmentCheck::Host host = f.host();
    host.repair = [&, released] {
      ++repairs;
      released.wait();
      return f.repair_result;
    };
    host.diagnose = [&] {
      ++diagnoses;
      return EnvReport{};
    };
    EnvironmentCheck check(host, true, true);
    check.repair();  // returns at once although the repair waits
    check.repair();
    check.check();
    if (!check.running() || f.queued_count() != 0) return 1;
    release.set_value();
    if (!test::process_events_until([&] { return !check.running() && f.queued_count() == 2; })) return 2;
    if (f.queued != std::vector<std::string>{"[repair] action: openrgb_start=attempted",
                                             "[repair] error: relaunch_failed"})
      return 3;
    if (repairs != 1 || diagnoses != 0) return 4;  // the clicks during the repair did nothing

    // The lite build checks nothing but still answers the repair with its one line.
    CheckFixture g;
    g.repair_result = {{"variant=lite: OpenRGB/PawnIO checks skipped"}, {}, false, {}};
    EnvironmentCheck lite(g.host(), false, false);
    lite.check();
    if (lite.running()) return 5;
    lite.repair();
    if (!test::process_events_until([&] { return !lite.running() && g.queued_count() == 1; })) return 6;
    if (g.queued.back() != "[repair] action: variant=lite: OpenRGB/PawnIO checks skipped") return 7;

    CheckFixture h;
    EnvironmentCheck::Host throwing = h.host();
    throwing.repair = []() -> EnvRepairResult { throw std::runtime_error("no transport"); };
    EnvironmentCheck broken(throwing, true, true);
    broken.repair();
    if (!test::process_events_until([&] { return !broken.running() && h.queued_count() == 1; })) return 8;
    return h.queued.back() == "[repair] failed: no transport" ? 0 : 9;
  });
}

// A gate a worker waits at; `opened_on_exit` opens it when the scope ends, before the check that
// waits for its worker is destroyed, so a case that fails early never hangs.
class Gate {
 public:
  [[nodiscard]] auto opened_on_exit() {
    return qScopeGuard([this] { open(); });
  }
  void open() {
    if (!opened_.exchange(true)) promise_.set_value();
  }
  void wait() const { future_.wait(); }

 private:
  std::promise<void> promise_;
  std::shared_future<void> future_ = promise_.get_future().share();
  std::atomic<bool> opened_{false};
};

// A click on the other button while a check or a repair runs is answered at once and carried out
// when the running one has ended, whether it succeeds or fails; a click on the same button is
// answered and starts nothing more.
TEST(EnvironmentCheck, AClickWhileTheOtherRunsIsAnsweredAndFollowsIt) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    struct Case {
      bool repair_first;  // a repair runs and Check is clicked; else the other way round
      bool first_fails;
    };
    for (const Case test : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
      CheckFixture f;
      Gate gate;
      int checks = 0;
      int repairs = 0;
      EnvironmentCheck::Host host = f.host();
      host.diagnose = [&] {
        if (++checks == 1 && !test.repair_first) gate.wait();
        if (test.first_fails && !test.repair_first) throw std::runtime_error("no transport");
        return EnvReport{false, false, false, true, true, false, "s1"};
      };
      host.repair = [&] {
        if (++repairs == 1 && test.repair_first) gate.wait();
        if (test.first_fails && test.repair_first) throw std::runtime_error("no transport");
        return f.repair_result;
      };
      EnvironmentCheck check(host, true, false);
      const auto open_at_exit = gate.opened_on_exit();
      const auto first = [&] { test.repair_first ? check.repair() : check.check(); };
      const auto second = [&] { test.repair_first ? check.check() : check.repair(); };
      first();
      second();
      first();
      const std::vector<QString> told =
          test.repair_first
              ? std::vector<QString>{EnvironmentCheck::CHECK_AFTER_REPAIR, EnvironmentCheck::REPAIR_RUNNING}
              : std::vector<QString>{EnvironmentCheck::REPAIR_AFTER_CHECK, EnvironmentCheck::CHECK_RUNNING};
      if (f.debug_lines != told) return 1;
      if ((test.repair_first ? checks : repairs) != 0) return 2;  // the second waits
      gate.open();
      const size_t lines = test.repair_first && test.first_fails ? 2 : 3;
      if (!test::process_events_until([&] { return !check.running() && f.queued_count() == lines; }, 10000)) return 3;
      const std::vector<std::string> check_lines = {test.first_fails && !test.repair_first
                                                        ? "[env] check failed: no transport"
                                                        : "[env] s1"};
      const std::vector<std::string> repair_lines =
          test.first_fails && test.repair_first
              ? std::vector<std::string>{"[repair] failed: no transport"}
              : std::vector<std::string>{"[repair] action: openrgb_start=attempted", "[repair] error: relaunch_failed"};
      std::vector<std::string> expected = test.repair_first ? repair_lines : check_lines;
      const auto& then = test.repair_first ? check_lines : repair_lines;
      expected.insert(expected.end(), then.begin(), then.end());
      if (f.queued != expected) return 4;
      test::process_for(100);
      if (checks != 1 || repairs != 1) return 5;  // each click once
    }
    return 0;
  });
}

TEST(EnvironmentCheck, TheFeedbackContextDiagnosesOnlyWithoutAReport) {
  CheckFixture f;
  int diagnoses = 0;
  f.diagnose = [&]() -> EnvReport {
    if (++diagnoses == 1) throw std::runtime_error("busy");
    return EnvReport{false, false, false, true, true, true, "found"};
  };
  EnvironmentCheck check(f.host(), true, false);
  EXPECT_EQ(check.report_or_diagnose(), Json::object());  // failed: nothing stored
  EXPECT_EQ(check.report_or_diagnose()["summary"], "found");
  EXPECT_EQ(check.last_report()["summary"], "found");
  EXPECT_EQ(check.report_or_diagnose()["summary"], "found");
  EXPECT_EQ(diagnoses, 2);
}

}  // namespace
}  // namespace brilvane
