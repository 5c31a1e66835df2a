#pragma once
// Fetching an update manifest and downloading a package over HTTPS, without blocking the GUI
// thread: each operation starts a request and calls its callback once, on this object's thread,
// when the answer is complete. Only https addresses are fetched (a redirect to anything else is
// refused), certificates are verified, and a package is kept only when the manifest gave its
// SHA-256 and the received bytes match it; nothing downloaded is ever run.
//
// The package is streamed into "<name>.part" in the target folder while its digest is computed;
// only a verified package is moved to its final name. The folder is opened once, at the start (its
// links followed as platform/owned_files.h rules), and the ".part" file is made, moved and deleted
// only in it: a folder renamed over its path during the download changes nothing there, and the
// download then fails ("save_failed") instead of naming a path that leads elsewhere. Every failure
// comes back as a result with an error code (see utils/auto_update.h) and leaves no ".part" file
// behind, except when the final move fails. Both transfers are bounded: a manifest past its size cap, a package past the size
// the server declared or the package cap, and a transfer past its deadline are cut off, so neither
// memory nor disk grows with what a server sends. GUI thread (or any one thread with an event loop).
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>

#include "utils/auto_update.h"

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace brilvane {

struct UpdateClientOptions {
  // Trusted besides the system's certificate authorities (tests add their own).
  QList<QSslCertificate> extra_ca_certificates;
  // Bound on each wait for the server: connecting and every stretch without data.
  int manifest_timeout_ms = static_cast<int>(UPDATE_MANIFEST_TIMEOUT_S * 1000);
  int download_timeout_ms = static_cast<int>(UPDATE_DOWNLOAD_TIMEOUT_S * 1000);
  // Bound on each whole transfer, from the request to the last byte.
  int check_deadline_ms = static_cast<int>(UPDATE_CHECK_DEADLINE_S * 1000);
  int download_deadline_ms = static_cast<int>(UPDATE_DOWNLOAD_DEADLINE_S * 1000);
  qint64 manifest_max_bytes = UPDATE_MANIFEST_MAX_BYTES;
  qint64 package_max_bytes = UPDATE_PACKAGE_MAX_BYTES;
};

class UpdateClient : public QObject {
  Q_OBJECT

 public:
  using Options = UpdateClientOptions;
  using CheckCallback = std::function<void(const UpdateCheckResult&)>;
  using DownloadCallback = std::function<void(const DownloadResult&)>;
  using ProgressCallback = std::function<void(qint64 received, qint64 total)>;

  explicit UpdateClient(Options options = {}, QObject* parent = nullptr);
  // Abandons running requests without calling their callbacks; a partial download is deleted.
  ~UpdateClient() override;

  // The update check: fetches the manifest at `manifest_url` and compares its version with
  // `current_version`.
  void check_update(const QString& manifest_url, const QString& current_version, CheckCallback done);

  // Downloads `url` into `save_dir` and verifies it against `expected_sha256`.
  void download_with_verify(const QString& url, const QString& expected_sha256, const std::filesystem::path& save_dir,
                            DownloadCallback done, ProgressCallback progress = {});

  // Stops a running download; it ends with "download_failed: cancelled".
  void cancel_download();

 private:
  struct Check;
  struct Download;

  QNetworkRequest make_request(const QUrl& url, int timeout_ms) const;
  void receive_manifest_data(Check& check);
  void finish_check(const Check& check, const QString& manifest_url, const QString& current_version,
                    const CheckCallback& done);
  void check_declared_size();
  void receive_download_data();
  void finish_download();

  Options options_;
  QNetworkAccessManager* network_;
  std::unique_ptr<Download> download_;
  std::shared_ptr<Check> check_;
};

}  // namespace brilvane
