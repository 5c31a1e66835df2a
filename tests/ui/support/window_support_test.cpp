// The support tools wired into the main window: the debug console and trace streaming, the status
// tick that drains the stream queue, the environment check with its notice (the device rule's
// command included) and the repair, the feedback submission with its record, the language check
// over every language on the real window, and the update check and chat without an address.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <filesystem>
#include <future>
#include <thread>

#include "support/app_controller_peer.h"
#include "support/closed_loopback_port.h"
#include "support/held_name_lookup.h"
#include "support/lock_held_elsewhere.h"
#include "support/simulated_ambient_controller.h"
#include "support/temp_folder.h"
#include "utils/json_text.h"
#include "utils/path_utils.h"
#include "ui/support/english_texts.h"
#include "ui/support/environment_check.h"
#include "ui/widgets/widget_probe.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

bool has_line(const MainWindow& window, const QString& prefix) {
  for (const QString& line : window._support_logs->debug_lines())
    if (line.startsWith(prefix)) return true;
  return false;
}

TEST(WindowSupport, TheDebugConsoleSwitchesTraceStreamingAndTheSetting) {
  BRILVANE_WIDGET_TEST([] {
    test::TestWindow w;
    w->show();  // the panel stands beside a shown window
    EXPECT_FALSE(w->_debug_console->on());
    EXPECT_FALSE(w.controller().on_trace);
    w->_toggle_debug_panel();
    EXPECT_TRUE(w->_debug_console->on());
    EXPECT_TRUE(w->_ui_debug_console);
    EXPECT_TRUE(w.controller().on_trace);
    EXPECT_EQ(w->btn_debug_toggle->text(), test::english_texts().text("debug_hide"));
    EXPECT_TRUE(w->debug_text->toPlainText().contains("[boot] runtime log: "))
        << w->debug_text->toPlainText().left(200).toStdString();
    w->debug_panel->close();  // the close button turns the console off
    EXPECT_FALSE(w->_debug_console->on());
    EXPECT_FALSE(w->_ui_debug_console);
    EXPECT_FALSE(w.controller().on_trace);

    test::TestWindow forced({.env = {{"QUORVALE_TRACE_LOG", " 1 "}}});
    EXPECT_FALSE(forced->_debug_console->on());
    EXPECT_TRUE(forced.controller().on_trace);
  });
}

TEST(WindowSupport, TheStatusTickDrainsLinesFromOtherThreads) {
  BRILVANE_WIDGET_TEST([] {
    test::TestWindow w;
    std::thread worker([&] { w->_enqueue_stream_line("[worker] done"); });
    worker.join();
    EXPECT_FALSE(has_line(*w, "[worker] done"));
    w->_refresh_status_bar();
    EXPECT_TRUE(has_line(*w, "[worker] done"));
    const auto log = w->_support_logs->runtime_log().path();
    ASSERT_TRUE(log);
    EXPECT_NE(test::read_bytes(*log).find("] [worker] done\n"), std::string::npos);
  });
}

TEST(WindowSupport, TheEnvironmentCheckReportsAndShowsItsNoticeAfterTheFirstShow) {
  BRILVANE_WIDGET_TEST([] {
    test::TestWindow w;
    w->_scan_devices();  // as at start-up: the scan tells whether the controller can be opened
    ASSERT_TRUE(test::process_until(20000, [&] { return !w->_device_scan_running; }));
    w->_check_environment();
    ASSERT_TRUE(test::process_until(20000, [&] {
      w->_drain_stream_queue();
      return has_line(*w, "[env] ") && !w->_env_check->running();
    }));
    ASSERT_TRUE(test::process_queued_calls());  // the notice's call has run
    EXPECT_TRUE(w.prompts.boxes.empty());  // the window was never shown
    EXPECT_FALSE(w->_env_check->last_report().empty());
    w->_flush_startup_notices();
    ASSERT_EQ(w.prompts.kinds(), QStringList{"information"});
    EXPECT_EQ(w.prompts.boxes[0].title, test::english_texts().text("env_notice_title"));
    EXPECT_TRUE(w.prompts.boxes[0].text.contains(test::english_texts().text("env_issue_openrgb_exe")));

    test::TestWindow lite({.variant = BuildVariant{.variant = "lite", .openrgb_enabled = false, .pawnio_enabled = false}});
    lite->_repair_environment();  // the controller's own result, one line per action and error
    EXPECT_TRUE(test::process_until(20000, [&] {
      lite->_drain_stream_queue();
      return has_line(*lite, "[repair] ");
    }));
    lite->_check_environment();
    EXPECT_FALSE(lite->_env_check->running());
  });
}

// OpenRGB is healthy (its server answers) and the light strip's controller cannot be opened:
// Check Env tells the user the device rule's command, and nothing else; once a scan has opened the
// controller, Check Env shows nothing.
TEST(WindowSupport, CheckEnvTellsTheDeviceRuleWhenOnlyTheControllerIsAway) {
  BRILVANE_WIDGET_TEST([] {
    for (const bool controller_there : {false, true}) {
      SCOPED_TRACE(controller_there ? "the controller is open" : "no controller");
      testing::OpenRGBSdkServer server({.controllers = {testing::make_test_controller("Strip", 4, {})}});
      test::TestWindow w({.openrgb_port = server.port()});
      if (controller_there) w.made.hid_bus->attach(std::make_shared<SimulatedAmbientController>("/dev/amb"));
      w->_flush_startup_notices();
      w->_scan_devices();
      ASSERT_TRUE(test::process_until(20000, [&] { return !w->_device_scan_running; }));
      w->_check_environment();
      ASSERT_TRUE(test::process_until(20000, [&] {
        w->_drain_stream_queue();
        return has_line(*w, "[env] ") && !w->_env_check->running();
      }));
      EXPECT_TRUE(w->_env_check->last_report().value("openrgb_sdk_listening", false))
          << w->_env_check->last_report().dump();
      if (controller_there) {
        ASSERT_TRUE(test::process_queued_calls());  // the notice's call has run
        EXPECT_TRUE(w.prompts.boxes.empty()) << w.prompts.boxes[0].text.toStdString();
        continue;
      }
      ASSERT_TRUE(test::process_until(10000, [&] { return !w.prompts.boxes.empty(); }));
      ASSERT_EQ(w.prompts.kinds(), QStringList{"information"});
      EXPECT_EQ(w.prompts.boxes[0].text,
                fill_placeholders(test::english_texts().text("env_notice_udev_linux"),
                                  {{"command", QString::fromStdString(controller_rule_command(app_base_dir()))}}));
    }
  });
}

// Each scan tells afresh whether the controller can be opened. The first scan found none; the
// controller is plugged in and a second scan is under way (held at its start) when Check Env runs:
// the notice waits for that scan, which opens the controller, and then advises nothing, rather
// than the device rule for a controller the scan was about to open.
TEST(WindowSupport, CheckEnvDuringALaterScanWaitsForItsEnd) {
  BRILVANE_WIDGET_TEST([] {
    testing::OpenRGBSdkServer server({.controllers = {testing::make_test_controller("Strip", 4, {})}});
    test::TestWindow w({.openrgb_port = server.port()});
    w->_flush_startup_notices();
    w->_scan_devices();
    ASSERT_TRUE(test::process_until(20000, [&] { return !w->_device_scan_running; }));
    ASSERT_FALSE(truth_or(w.controller().get_transport_status(), "hid_connected", false)) << "no controller yet";

    w.made.hid_bus->attach(std::make_shared<SimulatedAmbientController>("/dev/amb"));
    AppControllerTestPeer peer(w.controller());
    {
      // The scan's HID half waits for it (held on a thread of its own, which lets go at the latest
      // after a minute, so a fault fails the test rather than hanging it).
      const testing::LockHeldElsewhere held(peer.discovery_lock(), std::chrono::seconds(60));
      w->_scan_devices();
      w->_check_environment();
      ASSERT_TRUE(test::process_until(20000, [&] {
        w->_drain_stream_queue();
        return has_line(*w, "[env] ") && !w->_env_check->running();
      }));
      ASSERT_TRUE(test::process_queued_calls());  // the notice's call has run
      EXPECT_TRUE(w.prompts.boxes.empty()) << "told during the scan: " << w.prompts.boxes[0].text.toStdString();
    }
    ASSERT_TRUE(test::process_until(20000, [&] { return !w->_device_scan_running; }));
    EXPECT_TRUE(truth_or(w.controller().get_transport_status(), "hid_connected", false)) << "the scan opened it";
    w->_env_check->flush_startup_notices();  // the waiting notice looks again, as its retry does
    ASSERT_TRUE(test::process_queued_calls());
    EXPECT_TRUE(w.prompts.boxes.empty()) << w.prompts.boxes[0].text.toStdString();
  });
}

// The OpenRGB server program as the settings name it, in a folder of its own.
struct OpenRgbProgram {
  OpenRgbProgram() {
    test::write_bytes(path, "#!/bin/sh\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  const test::TempFolder folder;
  const std::filesystem::path path = folder / "openrgb";
};

// A scan finds no OpenRGB device while the OpenRGB program is installed and its port is closed:
// the help says OpenRGB runs without its server only while an OpenRGB process runs, otherwise that
// it is installed and not started; either names the port the settings give.
TEST(WindowSupport, TheOpenRgbHelpOfAScanTellsARunningOpenRgbFromOneNotStarted) {
  BRILVANE_WIDGET_TEST([] {
    const OpenRgbProgram program;
    for (const bool running : {false, true}) {
      SCOPED_TRACE(running ? "OpenRGB runs" : "OpenRGB does not run");
      const testing::ClosedLoopbackPort closed;
      const int port = closed.port();
      test::TestWindow w({.settings = {{"openrgb", {{"executable_path", program.path.string()}}}}, .openrgb_port = port});
      if (running) w.made.processes->table = {{.pid = 4242, .executable_name = "openrgb", .command_name = "openrgb"}};
      w->_flush_startup_notices();
      w->_scan_devices();
      ASSERT_TRUE(test::process_until(20000, [&] { return !w.prompts.boxes.empty(); }));
      EXPECT_EQ(w.prompts.boxes[0].title, test::english_texts().text("openrgb_help_title"));
      EXPECT_EQ(w.prompts.boxes[0].text, openrgb_help_notice(test::english_texts(), running, port).body);
      EXPECT_TRUE(w.prompts.boxes[0].text.contains(QString::number(port)));
    }
  });
}

// OpenRGB is installed and runs. A scan that finds no OpenRGB device, then Check Env: where the
// server's port refused, the help gives the SDK-server advice and the notice names the port; where
// the name server never answers for the server's host name, or knows no such name, both say so,
// naming the host, and neither advises the SDK server; where the server answers at another address
// of this machine than the host's, both name that address and the host, and neither advises a
// start; where the server answers, neither box opens.
TEST(WindowSupport, TheBoxesOfAScanAndOfCheckEnvSayWhatTheCheckSaw) {
  BRILVANE_WIDGET_TEST([] {
    const OpenRgbProgram program;
    const TextTable& t = test::english_texts();
    const std::string host = "openrgb-pc.example";
    const QString sdk_issue = t.text("env_issue_openrgb_sdk");
    const QString lookup_issue =
        fill_placeholders(t.text("env_issue_openrgb_lookup"), {{"host", QString::fromStdString(host)}});
    const QString not_found_issue =
        fill_placeholders(t.text("env_issue_openrgb_host_not_found"), {{"host", QString::fromStdString(host)}});
    enum class Server { refusing, name_unanswered, name_not_found, elsewhere, answering };
    for (const Server server :
         {Server::refusing, Server::name_unanswered, Server::name_not_found, Server::elsewhere, Server::answering}) {
      SCOPED_TRACE(server == Server::refusing          ? "the port refuses"
                   : server == Server::name_unanswered ? "the name server does not answer"
                   : server == Server::name_not_found  ? "the name server knows no such name"
                   : server == Server::elsewhere       ? "the server answers at another address"
                                                       : "the server answers");
      // Where the name has no address, every lookup says so at once.
      const testing::HeldNameLookup name_server(server == Server::name_not_found ? 1000 : 0);
      std::optional<testing::OpenRGBSdkServer> answering;
      if (server == Server::answering || server == Server::elsewhere)
        answering.emplace(testing::OpenRGBSdkServer::Config{.controllers = {testing::make_test_controller("Strip", 4, {})}});
      std::optional<testing::ClosedLoopbackPort> closed;
      if (!answering) closed.emplace();
      const int port = answering ? answering->port() : closed->port();
      Json settings = {{"openrgb", {{"executable_path", program.path.string()}}}};
      if (server == Server::name_unanswered || server == Server::name_not_found) settings["openrgb"]["host"] = host;
      if (server == Server::elsewhere) settings["openrgb"]["host"] = "::1";  // the server listens on 127.0.0.1
      test::TestWindow w({.settings = settings,
                          .openrgb_port = port,
                          .openrgb_timeouts = OpenRGBClientTimeouts{1.0, 0.5, 2.0, 2.0},
                          .openrgb_name_lookup = name_server.lookup()});
      const testing::ReleasedAtEnd release_at_end{name_server};
      w.made.processes->table = {{.pid = 4242, .executable_name = "openrgb", .command_name = "openrgb"}};
      // The controller is there: the notice has nothing to say of it.
      w.made.hid_bus->attach(std::make_shared<SimulatedAmbientController>("/dev/amb"));
      w->_flush_startup_notices();
      w->_scan_devices();
      ASSERT_TRUE(test::process_until(30000, [&] { return !w->_device_scan_running; }));
      ASSERT_TRUE(test::process_queued_calls());  // the help's call, which the scan's end posted, has run
      w->_check_environment();
      ASSERT_TRUE(test::process_until(30000, [&] {
        w->_drain_stream_queue();
        return has_line(*w, "[env] ") && !w->_env_check->running();
      }));
      ASSERT_TRUE(test::process_queued_calls());  // the notice's call has run
      if (server == Server::answering) {
        EXPECT_TRUE(w.prompts.boxes.empty()) << w.prompts.boxes[0].text.toStdString();
        continue;
      }
      ASSERT_EQ(w.prompts.boxes.size(), 2u);
      const QString help = w.prompts.boxes[0].text;
      const QString notice = w.prompts.boxes[1].text;
      EXPECT_EQ(w.prompts.boxes[0].title, t.text("openrgb_help_title"));
      EXPECT_EQ(w.prompts.boxes[1].title, t.text("env_notice_title"));
      if (server == Server::refusing) {
        EXPECT_EQ(help, openrgb_help_notice(t, true, port).body);
        EXPECT_TRUE(notice.contains(sdk_issue) && notice.contains(QString::number(port))) << notice.toStdString();
        EXPECT_FALSE(notice.contains(lookup_issue) || notice.contains(not_found_issue)) << notice.toStdString();
      } else if (server == Server::elsewhere) {
        const std::vector<std::pair<QString, QString>> place = {
            {"host", "::1"}, {"port", QString::number(port)}, {"address", "127.0.0.1"}};
        EXPECT_EQ(help, fill_placeholders(t.text("openrgb_help_elsewhere"), place));
        EXPECT_EQ(notice, t.text("env_notice_intro") + "\n- " + fill_placeholders(t.text("env_issue_openrgb_elsewhere"), place));
      } else if (server == Server::name_unanswered) {
        EXPECT_EQ(help, openrgb_lookup_notice(t, host).body);
        EXPECT_EQ(notice, t.text("env_notice_intro") + "\n- " + lookup_issue);
      } else {
        EXPECT_EQ(help, openrgb_host_not_found_notice(t, host).body);
        EXPECT_EQ(notice, t.text("env_notice_intro") + "\n- " + not_found_issue);
      }
    }
  });
}

TEST(WindowSupport, ASubmittedTicketIsStoredWithTheWindowsContext) {
  BRILVANE_WIDGET_TEST([] {
    test::TestWindow w;
    const Json ticket = {{"ticket_type", "work_order"}, {"machine_id", w->_machine_id}, {"order_no", ""},
                         {"contact", "user@example.com"}, {"issue", "dark"}, {"created_at", "2026-05-16T09:05:07"}};
    const auto log_file = w.settings_path.parent_path() / "feedback_logs.jsonl";
    // The device worker is held busy: the submission returns at once and stores nothing yet.
    std::promise<void> release;
    w->_device_worker->post("held", [held = release.get_future().share()]() -> SerialWorker::ResultStep {
      held.wait();
      return {};
    });
    std::optional<FeedbackTab::FeedbackOutcome> outcome;
    w->_submit_feedback(ticket, [&](const FeedbackTab::FeedbackOutcome& done) { outcome = done; });
    test::process_for(50);
    EXPECT_FALSE(outcome);
    EXPECT_FALSE(std::filesystem::exists(log_file));
    release.set_value();
    ASSERT_TRUE(test::process_until(10000, [&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->error);
    const std::optional<Json> record = parse_json_text(test::read_bytes(log_file));
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["issue"], "dark");
    EXPECT_EQ((*record)["feedback_schema_version"], 2);
    EXPECT_EQ((*record)["ui_main_mode"], w->_main_mode);
    EXPECT_EQ((*record)["runtime_log_file"], w->_support_logs->runtime_log().path()->filename().string());
    EXPECT_TRUE(record->contains("runtime_log_feedback_sync_count"));
    EXPECT_FALSE(record->contains("email"));
    EXPECT_FALSE(record->contains("last_diagnostic_report_file"));
    EXPECT_FALSE((*record)["env_report"].empty());  // diagnosed once for the record
    EXPECT_EQ(w->_support_logs->debug_lines().back(),
              "[feedback] saved -> " + QString::fromStdString(log_file.string()));
  });
}

TEST(WindowSupport, TheLanguageCheckPassesOnTheRealWindowAndRestoresTheLanguage) {
  BRILVANE_WIDGET_TEST([] {
    test::TestWindow w({.settings = {{"language", "de-DE"}}});
    const QString devices = w->lbl_devices->text();
    w->_run_i18n_self_check();
    ASSERT_EQ(w.prompts.kinds(), QStringList{"report-ok"}) << w.prompts.boxes[0].text.toStdString();
    EXPECT_EQ(w->language, "de-DE");
    EXPECT_EQ(w->lbl_devices->text(), devices);
    EXPECT_TRUE(w->_support_logs->logs().front().endsWith("I18N check: PASS"));
  });
}

TEST(WindowSupport, UpdateAndChatWithoutAnAddressOnlyWarn) {
  BRILVANE_WIDGET_TEST([] {
    test::TestWindow w;
    w->_check_update_now(std::nullopt);
    w->_open_online_chat("");
    ASSERT_EQ(w.prompts.kinds(), (QStringList{"warning", "warning"}));
    EXPECT_EQ(w.prompts.boxes[0].text, test::english_texts().text("update_manifest_missing")) << "a sentence, not a code";
    EXPECT_EQ(w.prompts.boxes[1].text, test::english_texts().text("chat_url_missing"));
    EXPECT_TRUE(w.prompts.opened.empty());
  });
}

}  // namespace
}  // namespace brilvane
