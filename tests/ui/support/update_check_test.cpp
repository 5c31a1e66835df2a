// The update check as the user meets it: the address it uses and stores, the boxes and log lines
// of every outcome, and the download into the downloads folder, against the loopback HTTPS server.
#include "ui/support/update_check.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QProgressDialog>
#include <QKeyEvent>
#include <QTcpServer>
#include <QTemporaryDir>

#include "support/temp_folder.h"
#include "ui/support/local_http_server.h"
#include "ui/support/recording_prompts.h"
#include "ui/support/english_texts.h"
#include "ui/text/text_catalog.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

// A manifest of version 2.1.0 offering `package_url` with `digest`.
QByteArray manifest_body(const QString& package_url, const QString& digest) {
  // Both values go in with one arg() call, so a percent sign inside the address is not taken for a
  // place marker.
  return QString(R"({"version": "2.1.0", "download_url": "%1", "sha256": "%2"})").arg(package_url, digest).toUtf8();
}

// Gives 64 lower-case hex digits, the form the manifests here carry.
QString digest_of(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

// Joins the server, the scripted prompts and the check under test. The order of the members
// matters: `certificates` is made from the folder and `error` above it, and `check` comes last so
// that it is destroyed first, while the strings, lists and prompts its callbacks reach through
// `this` still exist.
struct UpdateFlow {
  QTemporaryDir certificate_folder;
  QString error;
  std::optional<test::TestCertificates> certificates = test::make_test_certificates(certificate_folder.path(), error);
  std::optional<test::LocalHttpServer> server;
  test::TempFolder data;
  test::RecordingPrompts prompts;
  std::string stored_url;
  std::vector<std::string> stores;
  QStringList log;
  std::unique_ptr<UpdateCheck> check;

  UpdateFlow() {
    // Leaves `server` and `check` empty, so a test has to stop when ready() returns false before
    // it uses either.
    if (!certificates) return;
    server.emplace(certificates);
    // Must come before a test calls server->url(), which needs the port.
    server->listen();
    // The callbacks record instead of acting: each stored address goes into `stores` and becomes
    // the one the next check reads. The test authority is added to the client's certificates so
    // that it accepts the loopback server.
    check = std::make_unique<UpdateCheck>(
        UpdateCheck::Host{.active_text = []() -> const TextTable& { return test::english_texts(); },
                          .manifest_url = [this] { return stored_url; },
                          .store_manifest_url = [this](const std::string& url) {
                            stored_url = url;
                            stores.push_back(url);
                          },
                          .log = [this](const QString& line) { log << line; },
                          .download_dir = data / "downloads",
                          .current_version = "V2.0.23",
                          .prompts = &prompts},
        UpdateClient::Options{.extra_ca_certificates = {certificates->ca}});
  }
  // Adds a failure rather than skipping, with the reason openssl gave.
  bool ready() {
    if (!certificates) ADD_FAILURE() << "no test certificates: " << error.toStdString();
    return certificates.has_value();
  }
  // Without `url` the check falls back to the stored address. The server shares this thread, so
  // the events must run here for the request to be answered at all.
  void run(const std::optional<std::string>& url = std::nullopt) {
    check->check_update_now(url);
    EXPECT_TRUE(test::process_events_until([&] { return !check->running(); }));
  }
  QString error_text(const QString& error) const {
    return test::english_texts().text("update_error").replace("{error}", error);
  }
};

// Blanks count as no address: the check ends before anything is stored or logged.
TEST(UpdateCheckFlow, WithoutAnAddressOnlyTheWarningShows) {
  BRILVANE_HTTPS_TEST([] {
    UpdateFlow f;
    if (!f.ready()) return;
    f.run(std::string("   "));
    ASSERT_EQ(f.prompts.kinds(), QStringList{"warning"});
    EXPECT_EQ(f.prompts.boxes[0].title, test::english_texts().text("settings"));
    EXPECT_EQ(f.prompts.boxes[0].text, test::english_texts().text("update_manifest_missing"));
    EXPECT_TRUE(f.log.isEmpty());
    EXPECT_TRUE(f.stores.empty());
  });
}

// Two outcomes on one fixture, so log lines and boxes add up: the second run's line is log[1].
TEST(UpdateCheckFlow, LatestVersionAndUnreachableServer) {
  BRILVANE_HTTPS_TEST([] {
    UpdateFlow f;
    if (!f.ready()) return;
    // The running version is "V2.0.23", so the leading V must not make it differ from "2.0.23".
    // The manifest has no digest, which does not matter when there is nothing to download.
    f.server->route("/latest.json", {.body = R"({"version": "2.0.23", "download_url": "https://x/p"})"});
    f.stored_url = f.server->url("/latest.json").toStdString();
    f.run();  // the stored address, stored again
    EXPECT_EQ(f.stores, std::vector<std::string>{f.stored_url});
    EXPECT_EQ(f.log, QStringList{"Update: already latest"});
    ASSERT_EQ(f.prompts.kinds(), QStringList{"information"});
    EXPECT_EQ(f.prompts.boxes[0].text, test::english_texts().text("update_latest"));

    // Listening and closing again yields a port number that was free a moment ago, so that the
    // connection is refused quickly.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const std::string unreachable = "https://127.0.0.1:" + std::to_string(closed.serverPort()) + "/latest.json";
    closed.close();
    f.run(" " + unreachable + " ");  // a typed address is trimmed and stored
    EXPECT_EQ(f.stored_url, unreachable);
    ASSERT_EQ(f.log.size(), 2);
    EXPECT_TRUE(f.log[1].startsWith("Update check failed: network_error: ")) << f.log[1].toStdString();
    EXPECT_EQ(f.prompts.boxes.back().kind, "warning");
    // "Update check failed: " is 21 characters long; what follows it in the log is the error the
    // box shows.
    EXPECT_EQ(f.prompts.boxes.back().text, f.error_text(f.log[1].mid(21)));
  });
}

// Three rounds share one fixture: the question answered No, a download with the wrong digest, and
// a good one. The log and the opened addresses are never cleared between them.
TEST(UpdateCheckFlow, NewerVersionAsksThenDownloadsAndOpensTheFolder) {
  BRILVANE_HTTPS_TEST([] {
    UpdateFlow f;
    if (!f.ready()) return;
    const QByteArray package(4096, 'p');
    f.server->route("/pkg.run", {.body = package});
    f.server->route("/good.json", {.body = manifest_body(f.server->url("/pkg.run"), digest_of(package))});
    // 64 times 'a' has the form of a digest but does not match the package, so the refusal comes
    // from the comparison after the download.
    f.server->route("/wrong.json", {.body = manifest_body(f.server->url("/pkg.run"), QString(64, 'a'))});
    const std::string good_url = f.server->url("/good.json").toStdString();

    // With no scripted answer left, the prompts say No. Declining is not logged.
    f.run(good_url);  // answered No
    EXPECT_EQ(f.prompts.kinds(), QStringList{"question"});
    EXPECT_EQ(f.prompts.boxes[0].text,
              test::english_texts().text("update_available").replace("{version}", "2.1.0"));
    EXPECT_TRUE(f.log.isEmpty());

    // Each question takes one answer from the script, so every round that should go on needs its
    // own.
    f.prompts.answers = {true};
    f.run(f.server->url("/wrong.json").toStdString());
    ASSERT_EQ(f.log.size(), 1);
    EXPECT_TRUE(f.log[0].startsWith("Update download failed: sha256_mismatch: expected=aaaa"));
    EXPECT_EQ(f.prompts.boxes.back().kind, "warning");
    // A rejected package may remain neither under its final name nor as a partial file.
    EXPECT_FALSE(std::filesystem::exists(f.data / "downloads" / "pkg.run"));
    EXPECT_FALSE(std::filesystem::exists(f.data / "downloads" / "pkg.run.part"));

    f.prompts.answers = {true};
    f.run(good_url);
    const QString path = QString::fromStdString((f.data / "downloads" / "pkg.run").string());
    EXPECT_EQ(f.log.back(), "Update downloaded: " + path);
    EXPECT_EQ(f.prompts.boxes.back().kind, "information");
    EXPECT_EQ(f.prompts.boxes.back().text, test::english_texts().text("update_downloaded").replace("{path}", path));
    // One address over all three rounds: neither the declined nor the rejected update opened the
    // folder.
    ASSERT_EQ(f.prompts.opened.size(), 1u);
    EXPECT_EQ(f.prompts.opened[0], QUrl::fromLocalFile(QString::fromStdString((f.data / "downloads").string())));
    EXPECT_EQ(test::read_bytes(f.data / "downloads" / "pkg.run"), package.toStdString());
  });
}

// Yes is scripted so that a question, if one came, would lead on to the download; the lone warning
// proves that none was asked.
TEST(UpdateCheckFlow, AManifestWithoutADigestIsRefusedBeforeAsking) {
  BRILVANE_HTTPS_TEST([] {
    UpdateFlow f;
    if (!f.ready()) return;
    f.server->route("/nodigest.json", {.body = R"({"version": "2.1.0", "download_url": "https://x/p.run"})"});
    f.prompts.answers = {true};
    f.run(f.server->url("/nodigest.json").toStdString());
    EXPECT_EQ(f.prompts.kinds(), QStringList{"warning"});
    EXPECT_EQ(f.log, QStringList{"Update check failed: sha256_missing: the update manifest gives no SHA-256 digest"});
    EXPECT_FALSE(std::filesystem::exists(f.data / "downloads" / "p.run"));
  });
}

// Escape and the title bar's close stop the download as the Cancel button does, so the check
// ends and the next one runs. A cancel is the user's choice, not a failure: no warning box.
TEST(UpdateCheckFlow, EveryWayOfClosingTheProgressDialogCancels) {
  BRILVANE_HTTPS_TEST([] {
    UpdateFlow f;
    if (!f.ready()) return;
    const QByteArray package(4096, 'p');
    // 4096 bytes at 200 ms each take about 819 seconds, so the download cannot finish by itself
    // while the dialog is being closed.
    f.server->route("/slow.run", {.body = package, .drip_ms = 200});
    f.server->route("/slow.json", {.body = manifest_body(f.server->url("/slow.run"), digest_of(package))});
    const std::function<void(QProgressDialog*)> closings[] = {
        [](QProgressDialog* dialog) {
          // Sent straight to the dialog, so the test does not depend on which window has the
          // keyboard focus.
          QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          QApplication::sendEvent(dialog, &escape);
        },
        [](QProgressDialog* dialog) { dialog->close(); },
    };
    for (const auto& close_dialog : closings) {
      f.prompts.answers = {true};
      // Cleared in each round, so that the kinds compared below belong to this cancel alone.
      f.prompts.boxes.clear();
      // Called directly because run() would wait for the check to end, and here the dialog has to
      // be closed while it is still running.
      f.check->check_update_now(f.server->url("/slow.json").toStdString());
      QProgressDialog* dialog = nullptr;
      ASSERT_TRUE(test::process_events_until([&] {
        // Hidden dialogs are passed over, as one from the round before may still exist.
        for (QWidget* widget : QApplication::topLevelWidgets())
          if (auto* candidate = qobject_cast<QProgressDialog*>(widget); candidate && candidate->isVisible()) dialog = candidate;
        return dialog != nullptr;
      }));
      close_dialog(dialog);
      // The 5 seconds are far below the length of the download, so an end within them comes from
      // the cancel.
      ASSERT_TRUE(test::process_events_until([&] { return !f.check->running(); }, 5000));
      EXPECT_EQ(f.log.back(), "Update download cancelled");
      EXPECT_EQ(f.prompts.kinds(), QStringList{"question"}) << "only the question was shown";
      EXPECT_FALSE(std::filesystem::exists(f.data / "downloads" / "slow.run.part"));
    }
  });
}

// Constructing the check is enough, with no server and no run. The finished package beside the
// partial one must stay.
TEST(UpdateCheckFlow, PartialDownloadsOfAnEarlierRunAreRemovedAtStart) {
  BRILVANE_WIDGET_TEST([] {
    test::TempFolder data;
    for (const char* name : {"setup-2.1.0.run.part", "setup-2.0.0.run"}) test::write_bytes(data / "downloads" / name, "x");
    // Just the texts and the folder are set: the clean-up at construction works without the other
    // callbacks or the prompts.
    UpdateCheck check(UpdateCheck::Host{.active_text = []() -> const TextTable& { return test::english_texts(); },
                                        .download_dir = data / "downloads"});
    EXPECT_FALSE(std::filesystem::exists(data / "downloads" / "setup-2.1.0.run.part"));
    EXPECT_TRUE(std::filesystem::exists(data / "downloads" / "setup-2.0.0.run"));
  });
}

}  // namespace
}  // namespace brilvane
