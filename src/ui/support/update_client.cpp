#include "ui/support/update_client.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <optional>
#include <system_error>

#include "ui/support/https_request.h"

namespace brilvane {
namespace {

const QString ONLY_HTTPS = "only https addresses are accepted";

std::string qs(const QString& text) { return text.toStdString(); }

std::optional<int> http_status(QNetworkReply* reply) {
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return std::nullopt;
  return status.toInt();
}

// "HTTP 404 Not Found" for an answer outside 2xx, else the client's own description.
QString failure_text(QNetworkReply* reply, bool timed_out, int timeout_ms) {
  if (timed_out) return QString("no data for %1 s").arg(timeout_ms / 1000.0);
  if (reply->error() == QNetworkReply::InsecureRedirectError) return "redirected to an address that is not https";
  const std::optional<int> status = http_status(reply);
  if (status && (*status < 200 || *status >= 300)) {
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    return QString("HTTP %1%2").arg(*status).arg(reason.isEmpty() ? QString() : " " + reason);
  }
  return reply->errorString();
}

}  // namespace

struct UpdateClient::Download {
  QPointer<QNetworkReply> reply;
  std::filesystem::path target;
  std::filesystem::path part;
  QFile file;
  QCryptographicHash hash{QCryptographicHash::Sha256};
  std::string expected;
  DownloadCallback done;
  ProgressCallback progress;
  std::optional<QString> write_error;
  bool cancelled = false;

  // Closes and deletes the ".part" file; a failure to delete is ignored.
  void discard_part() {
    file.close();
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
  }
};

UpdateClient::UpdateClient(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), network_(new QNetworkAccessManager(this)) {}

UpdateClient::~UpdateClient() {
  if (check_reply_) {
    check_reply_->disconnect(this);
    check_reply_->abort();
  }
  if (download_) {
    if (download_->reply) {
      download_->reply->disconnect(this);
      download_->reply->abort();
    }
    download_->discard_part();
  }
}

QNetworkRequest UpdateClient::make_request(const QUrl& url, int timeout_ms) const {
  return https_request(url, UPDATE_USER_AGENT, timeout_ms, options_.extra_ca_certificates);
}

void UpdateClient::check_update(const QString& manifest_url, const QString& current_version, CheckCallback done) {
  UpdateCheckResult result{.current_version = qs(current_version), .manifest_url = qs(manifest_url)};
  if (manifest_url.isEmpty()) {
    result.error = ERR_MANIFEST_URL_EMPTY;
    done(result);
    return;
  }
  const QUrl url(manifest_url.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
    result.error = error_with_detail(ERR_MANIFEST_PARSE, "not a complete web address: " + qs(manifest_url));
    done(result);
    return;
  }
  if (!is_https_address(qs(manifest_url))) {
    result.error = error_with_detail(ERR_NETWORK, qs(ONLY_HTTPS));
    done(result);
    return;
  }
  QNetworkReply* reply = network_->get(make_request(url, options_.manifest_timeout_ms));
  check_reply_ = reply;
  // Once the TLS session stands, the request goes out: a later time-out is a missing answer.
  auto sent = std::make_shared<bool>(false);
  connect(reply, &QNetworkReply::encrypted, this, [sent] { *sent = true; });
  connect(reply, &QNetworkReply::finished, this, [this, reply, manifest_url, current_version, sent, done] {
    reply->deleteLater();
    finish_check(reply, manifest_url, current_version, *sent, done);
  });
}

void UpdateClient::finish_check(QNetworkReply* reply, const QString& manifest_url, const QString& current_version,
                                bool request_sent, const CheckCallback& done) {
  UpdateCheckResult result{.current_version = qs(current_version), .manifest_url = qs(manifest_url)};
  const bool timed_out = reply->error() == QNetworkReply::OperationCanceledError;
  if (reply->error() != QNetworkReply::NoError) {
    const std::optional<int> status = http_status(reply);
    const bool answered = status && *status >= 200 && *status < 300;
    // A failure before any answer (or an answer with an error status) is the network's; one while
    // the answer is read, or a missing answer after the request went out, is the manifest's.
    const bool manifest_side = answered || (timed_out && request_sent && !status);
    result.error = error_with_detail(manifest_side ? ERR_MANIFEST_PARSE : ERR_NETWORK,
                                     qs(failure_text(reply, timed_out, options_.manifest_timeout_ms)));
    done(result);
    return;
  }
  std::string parse_error;
  const QByteArray body = reply->readAll();
  const std::optional<Json> manifest =
      parse_manifest_body(std::string_view(body.constData(), static_cast<size_t>(body.size())), parse_error);
  if (!manifest) {
    result.error = error_with_detail(ERR_MANIFEST_PARSE, parse_error);
    done(result);
    return;
  }
  done(update_check_from_manifest(*manifest, qs(manifest_url), qs(current_version)));
}

void UpdateClient::download_with_verify(const QString& url_text, const QString& expected_sha256,
                                        const std::filesystem::path& save_dir, DownloadCallback done,
                                        ProgressCallback progress) {
  DownloadResult result;
  if (url_text.isEmpty()) {
    result.error = ERR_DOWNLOAD_URL_EMPTY;
    done(result);
    return;
  }
  const std::string expected = normalized_sha256(qs(expected_sha256));
  if (expected.empty()) {
    result.error = error_with_detail(ERR_SHA256_MISSING, "the update manifest gives no SHA-256 digest");
    done(result);
    return;
  }
  const std::optional<QUrl> url = https_url(url_text);
  if (!url) {
    const QString why = is_https_address(qs(url_text)) ? "not a valid web address" : ONLY_HTTPS;
    result.error = error_with_detail(ERR_DOWNLOAD_FAILED, qs(why) + ": " + qs(url_text));
    done(result);
    return;
  }
  std::error_code folder_error;
  std::filesystem::create_directories(save_dir, folder_error);
  if (folder_error) {
    result.error = error_with_detail(ERR_DOWNLOAD_FAILED,
                                     "cannot create the folder " + save_dir.string() + ": " + folder_error.message());
    done(result);
    return;
  }
  if (download_) cancel_download();

  auto download = std::make_unique<Download>();
  const std::string name = update_package_file_name(qs(url_text));
  download->target = save_dir / name;
  download->part = save_dir / (name + std::string(UPDATE_PART_SUFFIX));
  download->file.setFileName(QString::fromStdString(download->part.string()));
  download->expected = expected;
  download->done = std::move(done);
  download->progress = std::move(progress);
  download->reply = network_->get(make_request(*url, options_.download_timeout_ms));
  QNetworkReply* reply = download->reply;
  download_ = std::move(download);
  connect(reply, &QNetworkReply::readyRead, this, [this] { receive_download_data(); });
  connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
    if (download_ && download_->progress) download_->progress(received, total);
  });
  connect(reply, &QNetworkReply::finished, this, [this] { finish_download(); });
}

void UpdateClient::cancel_download() {
  if (!download_ || !download_->reply) return;
  download_->cancelled = true;
  download_->reply->abort();
}

void UpdateClient::receive_download_data() {
  if (!download_ || !download_->reply) return;
  Download& d = *download_;
  const std::optional<int> status = http_status(d.reply);
  if (d.write_error || !status || *status < 200 || *status >= 300) return;
  if (!d.file.isOpen() && !d.file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    d.write_error = "cannot create " + d.file.fileName() + ": " + d.file.errorString();
    d.reply->abort();
    return;
  }
  while (d.reply->bytesAvailable() > 0) {
    const QByteArray chunk = d.reply->read(static_cast<qint64>(UPDATE_DOWNLOAD_CHUNK_BYTES));
    if (chunk.isEmpty()) break;
    if (d.file.write(chunk) != chunk.size()) {
      d.write_error = "cannot write " + d.file.fileName() + ": " + d.file.errorString();
      d.reply->abort();
      return;
    }
    d.hash.addData(chunk);
  }
}

void UpdateClient::finish_download() {
  if (!download_ || !download_->reply) return;
  if (download_->reply->error() == QNetworkReply::NoError) receive_download_data();
  std::unique_ptr<Download> d = std::move(download_);
  QNetworkReply* reply = d->reply;
  reply->deleteLater();
  DownloadResult result;
  const bool timed_out = reply->error() == QNetworkReply::OperationCanceledError && !d->cancelled && !d->write_error;
  if (d->cancelled || d->write_error || reply->error() != QNetworkReply::NoError) {
    const QString detail = d->cancelled      ? QString("cancelled")
                           : d->write_error ? *d->write_error
                                            : failure_text(reply, timed_out, options_.download_timeout_ms);
    d->discard_part();
    result.error = error_with_detail(ERR_DOWNLOAD_FAILED, qs(detail));
    d->done(result);
    return;
  }
  if (!d->file.isOpen() && !d->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    result.error = error_with_detail(ERR_DOWNLOAD_FAILED, "cannot create " + qs(d->file.fileName()));
    d->done(result);
    return;
  }
  d->file.close();
  const std::string received = d->hash.result().toHex().toStdString();
  if (received != d->expected) {
    d->discard_part();
    result.error = sha256_mismatch_error(d->expected, received);
    d->done(result);
    return;
  }
  std::error_code error;
  if (std::filesystem::exists(d->target, error)) std::filesystem::remove(d->target, error);
  if (!error) std::filesystem::rename(d->part, d->target, error);
  if (error) {
    result.error = error_with_detail(ERR_SAVE_FAILED, error.message() + ": " + d->target.string());
    d->done(result);
    return;
  }
  result.ok = true;
  result.file_path = d->target.string();
  result.sha256 = received;
  d->done(result);
}

}  // namespace brilvane
