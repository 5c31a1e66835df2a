// The update client against a real HTTPS server on loopback with a test certificate authority:
// manifests and packages with a good, a wrong and no digest, http addresses, a redirect to http,
// error answers and answers that never come.
#include "ui/support/update_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QTemporaryDir>

#include "support/temp_folder.h"
#include "support/unprivileged_run.h"
#include "support/users_links.h"
#include "ui/support/local_http_server.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

// Gives the same 300000 bytes on each call, so a digest worked out in the test matches what the
// server sends. The i / 7 term shifts the pattern as it goes, so it does not simply repeat every
// 251 bytes: i = 8 gives 248 + 1 = 249, and i = 9 gives 279 + 1 = 280, which wraps to 29. The
// length matters too, because the bounds test counts on it being above its package cap.
QByteArray package_bytes() {
  QByteArray bytes;
  for (int i = 0; i < 300000; ++i) bytes.append(static_cast<char>((i * 31 + i / 7) % 251));
  return bytes;
}

// The hex digits come out in lower case, 64 of them, which is the form the client is expected to
// report back.
QString sha256_hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A TLS server with the test authority, a plain server beside it, and a client that trusts the
// authority; ready() is false, with a failure, when the certificates could not be made.
struct UpdateServers {
  // Members are built in the order they stand, and the certificates need both the folder and the
  // error text, so these two must stay above them. Destruction runs the other way: the client goes
  // first, while both servers still exist.
  QTemporaryDir certificate_folder;
  QString error;
  std::optional<test::TestCertificates> certificates =
      test::make_test_certificates(certificate_folder.path(), error);
  // Stays empty when the certificates could not be made, and so does the client; a test must look
  // at ready() before it uses either.
  std::optional<test::LocalHttpServer> https;
  test::LocalHttpServer plain;
  std::unique_ptr<UpdateClient> client;

  // The options are taken by value because the test authority is added to them here. A test that
  // names its own options replaces both 8 second timeouts.
  explicit UpdateServers(UpdateClient::Options options = {.manifest_timeout_ms = 8000, .download_timeout_ms = 8000}) {
    if (!certificates) return;
    https.emplace(certificates);
    https->listen();
    plain.listen();
    // Has to be set before the client is made from these options; without it the client would
    // refuse the certificate of the test server.
    options.extra_ca_certificates = {certificates->ca};
    client = std::make_unique<UpdateClient>(options);
  }
  bool ready() {
    // ADD_FAILURE rather than an ASSERT macro, since those return nothing and cannot stand in a
    // function that gives a bool. The caller must still return by itself.
    if (!certificates) ADD_FAILURE() << "no test certificates: " << error.toStdString();
    return certificates.has_value();
  }

  // Turns the callback into a plain return value by running the event loop until the result is
  // there. If it does not come, the expectation fails and the caller gets a default result instead
  // of reading an empty optional.
  UpdateCheckResult check(const QString& url) {
    std::optional<UpdateCheckResult> result;
    // The installed version has a leading V while the manifests write theirs without one, so the
    // "2.0.23" manifest also shows that the prefix makes no difference.
    client->check_update(url, "V2.0.23", [&](const UpdateCheckResult& r) { result = r; });
    EXPECT_TRUE(test::process_events_until([&] { return result.has_value(); }));
    return result.value_or(UpdateCheckResult{});
  }

  // Waits in the same way as check(). The progress callback runs inside that wait, so a test can
  // change the folder or measure files in the middle of a transfer.
  DownloadResult download(const QString& url, const QString& sha, const std::filesystem::path& folder,
                          const UpdateClient::ProgressCallback& progress = {}) {
    std::optional<DownloadResult> result;
    client->download_with_verify(url, sha, folder, [&](const DownloadResult& r) { result = r; }, progress);
    EXPECT_TRUE(test::process_events_until([&] { return result.has_value(); }));
    return result.value_or(DownloadResult{});
  }
};

// Searching backwards from position 0 can match at the very start and nowhere else, so a prefix
// found later in the text does not count.
bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

TEST(UpdateClientCheck, ReadsTheManifestOverHttps) {
  BRILVANE_HTTPS_TEST([] {
    UpdateServers s;
    if (!s.ready()) return;
    // The digest is in upper case on purpose: the result below must hold it in lower case.
    s.https->route("/latest.json", {.body = R"({"version": "2.1.0", "download_url": "https://x/p.run", "sha256": "AB"})"});
    // Has no sha256, and the check must still succeed; a missing digest is refused at the
    // download, not here.
    s.https->route("/same.json", {.body = R"({"version": "2.0.23", "download_url": "https://x/p.run"})"});
    s.https->route("/bad.json", {.body = "<html>"});

    const UpdateCheckResult newer = s.check(s.https->url("/latest.json"));
    EXPECT_TRUE(newer.ok) << newer.error;
    EXPECT_TRUE(newer.update_available);
    EXPECT_EQ(newer.sha256, "ab");
    // Guards the index on the next line: a failed ASSERT leaves the lambda before an empty list is
    // read.
    ASSERT_FALSE(s.https->requests().isEmpty());
    EXPECT_EQ(s.https->requests()[0].headers.value("user-agent"), "Brilvane-Updater/1.0");

    const UpdateCheckResult same = s.check(s.https->url("/same.json"));
    EXPECT_TRUE(same.ok);
    EXPECT_FALSE(same.update_available);

    // No route was set for this path, so the server answers 404. An HTTP error counts as a network
    // error, while an answer that is not JSON counts as a parse error.
    EXPECT_TRUE(starts_with(s.check(s.https->url("/missing.json")).error, "network_error: HTTP 404"));
    EXPECT_TRUE(starts_with(s.check(s.https->url("/bad.json")).error, "manifest_parse_error: "));
    EXPECT_EQ(s.check("").error, "manifest_url_empty");
    // An address with no scheme is reported as a parse error, unlike one that plainly says http,
    // which is a network error.
    EXPECT_TRUE(starts_with(s.check("127.0.0.1/latest.json").error, "manifest_parse_error: "));
  });
}

TEST(UpdateClientCheck, RefusesPlainHttpAndRedirectsToIt) {
  BRILVANE_HTTPS_TEST([] {
    UpdateServers s;
    if (!s.ready()) return;
    // A valid manifest with a newer version: if the client did follow either way to it, the check
    // would succeed and the expectations below would fail.
    s.plain.route("/latest.json", {.body = R"({"version": "9", "download_url": "https://x/p"})"});
    s.https->route("/moved.json", {.status = 302,
                                   .reason = "Found",
                                   .headers = {{"Location", s.plain.url("/latest.json").toUtf8()}}});

    const UpdateCheckResult direct = s.check(s.plain.url("/latest.json"));
    EXPECT_EQ(direct.error, "network_error: only https addresses are accepted");
    const UpdateCheckResult redirected = s.check(s.https->url("/moved.json"));
    // Just the prefix is compared here, while the direct http address above has its whole message
    // fixed.
    EXPECT_TRUE(starts_with(redirected.error, "network_error: ")) << redirected.error;
    EXPECT_FALSE(redirected.ok);
    // Counts connections and not requests, so it also shows that the client did not even connect
    // to the plain server before refusing.
    EXPECT_EQ(s.plain.connections(), 0);
  });
}

TEST(UpdateClientCheck, UntrustedCertificatesAndSilentServersFail) {
  BRILVANE_HTTPS_TEST([] {
    // Short timeouts, because the silent route below is left to run into its limit.
    UpdateServers s({.manifest_timeout_ms = 300, .download_timeout_ms = 300});
    if (!s.ready()) return;
    s.https->route("/latest.json", {.body = R"({"version": "9", "download_url": "https://x/p"})"});
    s.https->route("/silent.json", {.never_answer = true});

    const UpdateCheckResult silent = s.check(s.https->url("/silent.json"));
    // A manifest that times out is reported under the parse error prefix, not as a network error.
    // Code that tells failures apart by prefix depends on this.
    EXPECT_TRUE(starts_with(silent.error, "manifest_parse_error: ")) << silent.error;

    // Made with default options, so it does not know the test authority. The manifest it asks for
    // is valid and newer than version 1, which leaves the certificate as the reason for the
    // failure.
    UpdateClient trusting_nobody;
    std::optional<UpdateCheckResult> result;
    trusting_nobody.check_update(s.https->url("/latest.json"), "1", [&](const UpdateCheckResult& r) { result = r; });
    ASSERT_TRUE(test::process_events_until([&] { return result.has_value(); }));
    EXPECT_TRUE(starts_with(result->error, "network_error: ")) << result->error;
  });
}

TEST(UpdateClientDownload, KeepsOnlyAPackageWhoseDigestMatches) {
  BRILVANE_HTTPS_TEST([] {
    UpdateServers s;
    if (!s.ready()) return;
    const QByteArray package = package_bytes();
    s.https->route("/dl/setup-2.1.0.run", {.body = package});
    test::TempFolder folder;

    // Upper case with spaces around it, as a digest may be pasted into a manifest. The client must
    // trim it and ignore the case, and the result still gives the plain lower case form.
    const QString good = "  " + sha256_hex(package).toUpper() + " ";
    const DownloadResult saved = s.download(s.https->url("/dl/setup-2.1.0.run"), good, folder.path());
    EXPECT_TRUE(saved.ok) << saved.error;
    // The file name comes from the last part of the address, here "/dl/setup-2.1.0.run".
    EXPECT_EQ(saved.file_path, (folder / "setup-2.1.0.run").string());
    EXPECT_EQ(QString::fromStdString(saved.sha256), sha256_hex(package));
    EXPECT_EQ(test::read_bytes(folder / "setup-2.1.0.run"), package.toStdString());
    EXPECT_FALSE(std::filesystem::exists(folder / "setup-2.1.0.run.part"));

    // A second download of the same name replaces the package.
    const DownloadResult again = s.download(s.https->url("/dl/setup-2.1.0.run"), good, folder.path());
    EXPECT_TRUE(again.ok) << again.error;

    // A fresh folder, since the first one now holds a good package; here is_empty can show that
    // neither the package nor its ".part" file was left.
    const test::TempFolder other;
    // A well-formed digest of other content, so the refusal comes from the comparison and not from
    // the digest's form.
    const QString wrong = sha256_hex("something else");
    const DownloadResult mismatch = s.download(s.https->url("/dl/setup-2.1.0.run"), wrong, other.path());
    EXPECT_EQ(mismatch.error, "sha256_mismatch: expected=" + wrong.toStdString() + " got=" +
                                  sha256_hex(package).toStdString());
    EXPECT_TRUE(mismatch.file_path.empty());
    EXPECT_TRUE(std::filesystem::is_empty(other.path()));

    const int requests_before = static_cast<int>(s.https->requests().size());
    // Two spaces trim down to nothing, so this counts as no digest at all and is refused before
    // any request is sent.
    const DownloadResult unverified = s.download(s.https->url("/dl/setup-2.1.0.run"), "  ", other.path());
    EXPECT_TRUE(starts_with(unverified.error, "sha256_missing: ")) << unverified.error;
    EXPECT_EQ(s.https->requests().size(), requests_before);  // nothing was fetched
    EXPECT_TRUE(std::filesystem::is_empty(other.path()));
    EXPECT_EQ(s.download("", good, other.path()).error, "download_url_empty");
  });
}

// A run as root downloads into the user's own folder: the downloads folder and the package are the
// user's, and a link the user left at the ".part" name is removed, never written through.
TEST(UpdateClientDownload, ARunAsRootLeavesThePackageToTheUserAndWritesThroughNoLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives files away";
  BRILVANE_HTTPS_TEST([] {
    UpdateServers s;
    if (!s.ready()) return;
    const QByteArray package = package_bytes();
    s.https->route("/dl/setup-2.1.0.run", {.body = package});
    const test::UnprivilegedUser user = test::unprivileged_user();
    test::TempFolder home;
    // Home belongs to the user, but "downloads" inside it does not exist yet. The client has to
    // make it, and the checks below see whom it gives it to.
    ASSERT_EQ(::chown(home.path().c_str(), user.uid, user.gid), 0);
    test::TempFolder roots;
    test::write_bytes(roots / "secret", "root's");
    const std::filesystem::path folder = home / "downloads";
    const QString sha = sha256_hex(package);
    // The first run makes the folder and the package. The link is then planted at the ".part"
    // name, so the second run has to deal with it and still replace the package.
    for (int run = 0; run < 2; ++run) {
      const DownloadResult saved = s.download(s.https->url("/dl/setup-2.1.0.run"), sha, folder);
      ASSERT_TRUE(saved.ok) << saved.error;
      for (const std::filesystem::path& made : {folder, folder / "setup-2.1.0.run"}) {
        struct stat info {};
        // lstat looks at the name itself and does not follow a link, so the owner read here is
        // that of the entry in the user's folder.
        ASSERT_EQ(::lstat(made.c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_uid, user.uid) << made;
        EXPECT_EQ(info.st_gid, user.gid) << made;
      }
      EXPECT_EQ(test::read_bytes(folder / "setup-2.1.0.run"), package.toStdString());
      if (run == 0) std::filesystem::create_symlink(roots / "secret", folder / "setup-2.1.0.run.part");
    }
    EXPECT_TRUE(test::read_bytes(roots / "secret") == "root's") << "root's file written through the link";
  });
}

// A run as root finishes a download only in the downloads folder it opened at the start: the user
// may swap that folder for a link to a folder of root's holding a file of the package's name at
// any moment of the download, and root's file stays as it was while the download fails plainly,
// leaving nothing behind in the folder first opened.
TEST(UpdateClientDownload, ARunAsRootFinishesNoDownloadThroughAFolderSwappedDuringIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  BRILVANE_HTTPS_TEST([] {
    UpdateServers s;
    if (!s.ready()) return;
    const QByteArray package = package_bytes();
    s.https->route("/dl/setup-2.1.0.run", {.body = package});
    const struct {
      const char* name;
      bool at_the_end;  // else at the first progress
    } moments[] = {{"swapped as the download begins", false}, {"swapped once every byte has come", true}};
    for (const auto& moment : moments) {
      test::UsersLinks links;
      // Carries the package's own name, so a client that finished by path through the swapped
      // folder would replace this file.
      test::write_bytes(links.roots() / "setup-2.1.0.run", "root's");
      const std::string roots_before = links.roots_state();
      const std::filesystem::path folder = links.home() / "downloads";
      const std::filesystem::path moved = links.home() / "downloads-before";
      links.make_users_folder(folder);
      bool swapped = false;
      const DownloadResult result =
          s.download(s.https->url("/dl/setup-2.1.0.run"), sha256_hex(package), folder, [&](qint64 got, qint64 total) {
            // Lets the swap happen once. With at_the_end set, a call with 100000 of 300000 bytes
            // is passed over and the one with 300000 of 300000 swaps; otherwise the first call
            // does.
            if (swapped || (moment.at_the_end && got < total)) return;
            swapped = true;
            std::filesystem::rename(folder, moved);
            links.user_link(links.roots(), folder);
          });
      // Without a swap the checks below would say nothing about it, so the test stops here.
      ASSERT_TRUE(swapped) << moment.name;
      EXPECT_FALSE(result.ok) << moment.name;
      EXPECT_TRUE(result.error.starts_with("save_failed: the folder " + folder.string() + " was replaced"))
          << moment.name << ": " << result.error;
      EXPECT_EQ(links.roots_state(), roots_before) << moment.name;
      // After the rename this is the folder the client first opened. The ".part" file has to be
      // gone from it even though its path has changed.
      EXPECT_TRUE(std::filesystem::is_empty(moved)) << moment.name;
    }
  });
}

TEST(UpdateClientDownload, FailuresLeaveNoPartialFile) {
  BRILVANE_HTTPS_TEST([] {
    UpdateServers s({.manifest_timeout_ms = 300, .download_timeout_ms = 300});
    if (!s.ready()) return;
    const QByteArray package = package_bytes();
    const QString sha = sha256_hex(package);
    s.plain.route("/p.run", {.body = package});
    // Leads to the right package with the right digest, so the digest check could not be what
    // fails this download; the refusal of plain http must.
    s.https->route("/moved.run", {.status = 301, .reason = "Moved", .headers = {{"Location", s.plain.url("/p.run").toUtf8()}}});
    s.https->route("/silent.run", {.never_answer = true});
    test::TempFolder folder;

    const DownloadResult http = s.download(s.plain.url("/p.run"), sha, folder.path());
    EXPECT_TRUE(starts_with(http.error, "download_failed: only https addresses are accepted")) << http.error;
    const DownloadResult redirected = s.download(s.https->url("/moved.run"), sha, folder.path());
    EXPECT_TRUE(starts_with(redirected.error, "download_failed: ")) << redirected.error;
    EXPECT_EQ(s.plain.connections(), 0);
    const DownloadResult missing = s.download(s.https->url("/gone.run"), sha, folder.path());
    EXPECT_TRUE(starts_with(missing.error, "download_failed: HTTP 404")) << missing.error;
    // The bracket of the IPv6 address is not closed, so the address is refused as invalid.
    EXPECT_TRUE(starts_with(s.download("https://[::1/p.run", sha, folder.path()).error,
                            "download_failed: not a valid web address"));
    const DownloadResult silent = s.download(s.https->url("/silent.run"), sha, folder.path());
    EXPECT_TRUE(starts_with(silent.error, "download_failed: ")) << silent.error;
    // Looked at once, after all five failed downloads into the same folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  });
}

// A server may declare or send any size and drip its bytes for ever: the client gives up past the
// manifest cap, the package cap or the size declared, and at the whole transfer's deadline, and
// keeps neither the bytes nor a ".part" file.
TEST(UpdateClientBounds, OversizedAndEndlessAnswersAreCutOff) {
  BRILVANE_HTTPS_TEST([] {
    UpdateServers s({.check_deadline_ms = 1500,
                     .download_deadline_ms = 1500,
                     .manifest_max_bytes = 4096,
                     .package_max_bytes = 100000});
    if (!s.ready()) return;
    const QByteArray manifest_text = R"({"version": "9", "download_url": "https://x/p", "sha256": "ab"})";
    // JSON allows spaces in front, so this is still a valid manifest and its size alone is the
    // reason to refuse it.
    const QByteArray padded_manifest = QByteArray(8000, ' ') + manifest_text;
    // 200 GiB, which is 214748364800 bytes, the number in the package message below. The LL is
    // needed because the shift would overflow an int.
    const qint64 claimed = 200LL << 30;
    s.https->route("/claimed.json", {.body = manifest_text, .declared_length = claimed});
    s.https->route("/long.json", {.body = padded_manifest, .no_length = true});
    // 1000 bytes stay under the 4096 cap, so the size limit cannot end this one and the 1.5 second
    // deadline has to.
    s.https->route("/drip.json", {.body = padded_manifest.left(1000), .drip_ms = 100});

    struct Case {
      const char* path;
      std::string error;
    } manifest_cases[] = {
        {"/claimed.json", "manifest_parse_error: the manifest is larger than 4096 bytes"},
        {"/long.json", "manifest_parse_error: the manifest is larger than 4096 bytes"},
        {"/drip.json", "manifest_parse_error: not complete within 1.5 s"},
    };
    for (const Case& c : manifest_cases) EXPECT_EQ(s.check(s.https->url(c.path)).error, c.error) << c.path;

    const QByteArray package = package_bytes();  // 300000 bytes, three times the cap
    const QString sha = sha256_hex(package);
    s.https->route("/claimed.run", {.body = package.left(1000), .declared_length = claimed});
    // With no length declared, the client can notice the excess only as the bytes come in, so this
    // is the case where a ".part" file could grow.
    s.https->route("/long.run", {.body = package, .no_length = true});
    s.https->route("/drip.run", {.body = package.left(1000), .drip_ms = 100});
    test::TempFolder folder;
    const Case download_cases[] = {
        {"/claimed.run", "download_failed: the package is 214748364800 bytes, more than the 100000 accepted"},
        {"/long.run", "download_failed: the package is larger than 100000 bytes"},
        {"/drip.run", "download_failed: not complete within 1.5 s"},
    };
    for (const Case& c : download_cases) {
      std::uintmax_t largest_part = 0;
      // The + 1 skips the leading slash: "/long.run" gives "long.run.part".
      const std::filesystem::path part = folder / (std::string(c.path + 1) + ".part");
      const DownloadResult result = s.download(s.https->url(c.path), sha, folder.path(), [&](qint64, qint64) {
        std::error_code ignored;
        // Samples the partial file at each progress call and keeps the largest size seen, because
        // the file is gone by the time the result arrives.
        if (std::filesystem::exists(part)) largest_part = std::max(largest_part, std::filesystem::file_size(part, ignored));
      });
      EXPECT_EQ(result.error, c.error) << c.path;
      EXPECT_LE(largest_part, 100000u) << c.path;
      EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << c.path;
    }
  });
}

}  // namespace
}  // namespace brilvane
