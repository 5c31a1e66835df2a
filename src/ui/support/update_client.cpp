/*
 * Fetches a JSON update manifest and a package over HTTPS, driven by Qt network signals on one
 * thread. Each request's progress lives in a Check or Download object that the signal handlers
 * fill until the finished signal turns it into a result for the caller's callback. Anything that
 * must stop a transfer early goes through cut_off, which records a reason and aborts, so time
 * limits, size limits, file errors and cancelling end on the same path as a network failure.
 * Package bytes are hashed as they are written to a temporary file, and the rename to the final
 * name comes only after the digest matches.
 */
#include "ui/support/update_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <system_error>

#include "platform/owned_files.h"
#include "ui/support/https_request.h"

namespace brilvane {
namespace {

const QString ONLY_HTTPS = "only https addresses are accepted";

std::string qs(const QString& text) { return text.toStdString(); }

// Empty while no status line has arrived, as with a refused connection or a failed TLS handshake;
// callers must treat that apart from an error status.
std::optional<int> http_status(QNetworkReply* reply) {
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return std::nullopt;
  return status.toInt();
}

// "HTTP 404 Not Found" for an answer outside 2xx, else the client's own description.
QString failure_text(QNetworkReply* reply, bool timed_out, int timeout_ms) {
  // Tested first, because Qt's own text for a timed-out transfer only says that it was cancelled.
  // Dividing by 1000.0 keeps fractions: 1500 ms reads as "1.5 s".
  if (timed_out) return QString("no data for %1 s").arg(timeout_ms / 1000.0);
  // Comes before the status test, where the 3xx of a redirect would be reported as a plain HTTP
  // error.
  if (reply->error() == QNetworkReply::InsecureRedirectError) return "redirected to an address that is not https";
  const std::optional<int> status = http_status(reply);
  if (status && (*status < 200 || *status >= 300)) {
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    // Without a reason phrase the text is just "HTTP 503", with no trailing space.
    return QString("HTTP %1%2").arg(*status).arg(reason.isEmpty() ? QString() : " " + reason);
  }
  return reply->errorString();
}

// Stops `reply` for the reason given, unless an earlier reason stands; the transfer then ends
// with that reason as its error detail.
void cut_off(QNetworkReply* reply, std::optional<QString>& reason, const QString& why) {
  // The reason must be stored before abort(), because abort() can emit finished at once and the
  // finish handlers read the reason there.
  if (reason) return;
  reason = why;
  reply->abort();
}

QString deadline_text(int ms) { return QString("not complete within %1 s").arg(ms / 1000.0); }

}  // namespace

// State of one manifest request. It is shared between check_ and the lambdas connected to the
// reply, so it stays alive until the last handler has run, even when a later check has taken over
// check_.
struct UpdateClient::Check {
  // Qt deletes the reply later through deleteLater; QPointer then turns null instead of dangling.
  QPointer<QNetworkReply> reply;
  QByteArray body;
  // Separates a failure to connect from a missing answer when finish_check picks the error code.
  bool request_sent = false;
  std::optional<QString> cut_reason;
};

// State of the one package download at a time, owned by download_. The handlers look it up there
// on each signal, so an empty download_ turns late signals into no-ops.
struct UpdateClient::Download {
  QPointer<QNetworkReply> reply;
  std::filesystem::path target;
  // The downloads folder as it was opened at the start: the ".part" file is made, cleared and
  // renamed only in it, whatever is renamed over its path during the download.
  std::unique_ptr<OpenFolder> folder;
  std::string name;
  std::string part_name;
  QFile file;
  QCryptographicHash hash{QCryptographicHash::Sha256};
  std::string expected;
  DownloadCallback done;
  ProgressCallback progress;
  // Bytes taken from the reply so far, after any decompression by Qt, compared with the limit in
  // receive_download_data.
  qint64 received = 0;
  // Stays empty when the server gives no length or compresses the answer; then only
  // package_max_bytes bounds the transfer.
  std::optional<qint64> declared;
  std::optional<QString> cut_reason;  // why this client stopped the transfer

  // Creates the ".part" file afresh and opens it: a name taken by anything, a link included, is
  // cleared first and never written through, and a run as root leaves the new file to the owner of
  // the downloads folder. None when that worked, else why not.
  std::optional<QString> open_part() {
    // The result is the reverse of a success flag: a value means failure and holds the text for
    // the user.
    folder->remove(part_name);
    const int fd = folder->create_file(part_name, O_WRONLY, 0666);
    // errno has to be read right here, before another call can change it.
    if (fd < 0) return QString::fromStdString(std::error_code(errno, std::generic_category()).message());
    // From here QFile owns the descriptor and closes it; only when open fails does it still have
    // to be closed by hand.
    if (file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) return std::nullopt;
    ::close(fd);
    return file.errorString();
  }

  // Closes and deletes the ".part" file; a failure to delete is ignored.
  void discard_part() {
    // Also called for a download whose file was never opened; close() does nothing then. Closing
    // comes first so that no handle is left on the deleted file.
    file.close();
    folder->remove(part_name);
  }
};

UpdateClient::UpdateClient(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), network_(new QNetworkAccessManager(this)) {}

// Each reply is disconnected before it is aborted; otherwise the finished signal would run the
// finish handlers and call back into a caller during destruction. The network manager is a child
// object and is destroyed after this body, so the replies still exist here.
UpdateClient::~UpdateClient() {
  if (check_ && check_->reply) {
    check_->reply->disconnect(this);
    check_->reply->abort();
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

// Bad addresses are reported through done before this method returns; otherwise done runs later
// from the finished handler. Callers must cope with both.
void UpdateClient::check_update(const QString& manifest_url, const QString& current_version, CheckCallback done) {
  UpdateCheckResult result{.current_version = qs(current_version), .manifest_url = qs(manifest_url)};
  if (manifest_url.isEmpty()) {
    result.error = ERR_MANIFEST_URL_EMPTY;
    done(result);
    return;
  }
  const QUrl url(manifest_url.trimmed(), QUrl::StrictMode);
  // An address like "example.com/manifest.json" parses as a bare path without scheme or host and
  // is refused here; one with another scheme gets past this test to the https test below.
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
  auto check = std::make_shared<Check>();
  QNetworkReply* reply = network_->get(make_request(url, options_.manifest_timeout_ms));
  // Limits what Qt buffers between two readyRead signals, so the size cap in receive_manifest_data
  // is tested before much has piled up.
  reply->setReadBufferSize(static_cast<qint64>(UPDATE_DOWNLOAD_CHUNK_BYTES));
  check->reply = reply;
  check_ = check;
  // The reply is the timer's context object, so the timer dies with it. This bounds the whole
  // transfer, while the timeout in the request restarts with incoming data.
  QTimer::singleShot(options_.check_deadline_ms, reply, [check, ms = options_.check_deadline_ms] {
    if (check->reply && !check->reply->isFinished()) cut_off(check->reply, check->cut_reason, deadline_text(ms));
  });
  // Once the TLS session stands, the request goes out: a later time-out is a missing answer.
  connect(reply, &QNetworkReply::encrypted, this, [check] { check->request_sent = true; });
  // A declared length over the cap ends the check before the body is read. The length may be
  // absent or wrong, so receive_manifest_data counts the real bytes as well.
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, check] {
    const QVariant length = check->reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > options_.manifest_max_bytes)
      cut_off(check->reply, check->cut_reason, QString("the manifest is larger than %1 bytes").arg(options_.manifest_max_bytes));
  });
  connect(reply, &QNetworkReply::readyRead, this, [this, check] { receive_manifest_data(*check); });
  connect(reply, &QNetworkReply::finished, this, [this, check, manifest_url, current_version, done] {
    check->reply->deleteLater();
    // A newer check may already have replaced this one, and its state must not be dropped.
    if (check_ == check) check_.reset();
    // Picks up bytes that came without a further readyRead. This can itself set the cut reason, so
    // finish_check tests it only afterwards.
    if (!check->cut_reason) receive_manifest_data(*check);
    finish_check(*check, manifest_url, current_version, done);
  });
}

void UpdateClient::receive_manifest_data(Check& check) {
  if (check.cut_reason) return;
  // With a cap of 1000 and 900 bytes held, room is 100: 100 waiting bytes are taken, 101 cut the
  // transfer off. The body therefore never exceeds the cap.
  const qint64 room = options_.manifest_max_bytes - check.body.size();
  if (check.reply->bytesAvailable() > room) {
    cut_off(check.reply, check.cut_reason, QString("the manifest is larger than %1 bytes").arg(options_.manifest_max_bytes));
    return;
  }
  check.body += check.reply->readAll();
}

void UpdateClient::finish_check(const Check& check, const QString& manifest_url, const QString& current_version,
                                const CheckCallback& done) {
  UpdateCheckResult result{.current_version = qs(current_version), .manifest_url = qs(manifest_url)};
  QNetworkReply* reply = check.reply;
  // An abort by cut_off gives this same error. A deadline that passes after the TLS handshake but
  // before a status thus counts as a missing answer, and cut_reason is preferred over the time-out
  // text below.
  const bool timed_out = reply->error() == QNetworkReply::OperationCanceledError;
  if (check.cut_reason || reply->error() != QNetworkReply::NoError) {
    const std::optional<int> status = http_status(reply);
    // For example, a 404 is reported as ERR_NETWORK, while a connection lost in the middle of a
    // 200 body is ERR_MANIFEST_PARSE.
    const bool answered = status && *status >= 200 && *status < 300;
    // A failure before any answer (or an answer with an error status) is the network's; one while
    // the answer is read, or a missing answer after the request went out, is the manifest's.
    const bool manifest_side = answered || (timed_out && check.request_sent && !status);
    const QString detail =
        check.cut_reason ? *check.cut_reason : failure_text(reply, timed_out, options_.manifest_timeout_ms);
    result.error = error_with_detail(manifest_side ? ERR_MANIFEST_PARSE : ERR_NETWORK, qs(detail));
    done(result);
    return;
  }
  std::string parse_error;
  const std::optional<Json> manifest = parse_manifest_body(
      std::string_view(check.body.constData(), static_cast<size_t>(check.body.size())), parse_error);
  if (!manifest) {
    result.error = error_with_detail(ERR_MANIFEST_PARSE, parse_error);
    done(result);
    return;
  }
  done(update_check_from_manifest(*manifest, qs(manifest_url), qs(current_version)));
}

// The address, digest and folder are all tested before a running download is touched, so a refused
// call leaves that one going. Those refusals call done before this method returns.
void UpdateClient::download_with_verify(const QString& url_text, const QString& expected_sha256,
                                        const std::filesystem::path& save_dir, DownloadCallback done,
                                        ProgressCallback progress) {
  DownloadResult result;
  if (url_text.isEmpty()) {
    result.error = ERR_DOWNLOAD_URL_EMPTY;
    done(result);
    return;
  }
  // An empty result means there is no usable digest to compare with, and nothing is fetched
  // without one.
  const std::string expected = normalized_sha256(qs(expected_sha256));
  if (expected.empty()) {
    result.error = sha256_missing_error();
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
  create_owned_directories(save_dir, folder_error);
  if (folder_error) {
    result.error = error_with_detail(ERR_DOWNLOAD_FAILED,
                                     "cannot create the folder " + save_dir.string() + ": " + folder_error.message());
    done(result);
    return;
  }
  auto folder = std::make_unique<OpenFolder>(save_dir);
  if (!folder->is_open()) {
    result.error = error_with_detail(ERR_DOWNLOAD_FAILED, "cannot open the folder " + save_dir.string() + ": " +
                                                              std::error_code(folder->error(), std::generic_category()).message());
    done(result);
    return;
  }
  // The abort ends the old download during this call: its callback gets "cancelled" and its
  // partial file is deleted before download_ is filled again below.
  if (download_) cancel_download();

  auto download = std::make_unique<Download>();
  download->name = update_package_file_name(qs(url_text));
  // A package named "app.zip" is written as "app.zip.part" until it is verified.
  download->part_name = download->name + std::string(UPDATE_PART_SUFFIX);
  download->target = save_dir / download->name;
  download->folder = std::move(folder);
  // open_part opens the file by descriptor inside the folder handle, so this path serves the error
  // messages.
  download->file.setFileName(QString::fromStdString((save_dir / download->part_name).string()));
  download->expected = expected;
  download->done = std::move(done);
  download->progress = std::move(progress);
  download->reply = network_->get(make_request(*url, options_.download_timeout_ms));
  QNetworkReply* reply = download->reply;
  // Qt stops reading the socket while this much waits unread, so a fast server cannot fill memory.
  reply->setReadBufferSize(4 * static_cast<qint64>(UPDATE_DOWNLOAD_CHUNK_BYTES));
  // Set before the handlers are connected, since they all reach their state through download_.
  download_ = std::move(download);
  QTimer::singleShot(options_.download_deadline_ms, reply, [this, reply, ms = options_.download_deadline_ms] {
    // Comparing the replies keeps the timer of an earlier download, whose reply is still waiting
    // for deletion, from cutting off its successor.
    if (download_ && download_->reply == reply) cut_off(reply, download_->cut_reason, deadline_text(ms));
  });
  connect(reply, &QNetworkReply::metaDataChanged, this, [this] { check_declared_size(); });
  connect(reply, &QNetworkReply::readyRead, this, [this] { receive_download_data(); });
  connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
    if (download_ && download_->progress) download_->progress(received, total);
  });
  connect(reply, &QNetworkReply::finished, this, [this] { finish_download(); });
}

// finish_download does the clean-up and the callback. Without a running download this does
// nothing, and a reason already recorded is kept.
void UpdateClient::cancel_download() {
  if (!download_ || !download_->reply) return;
  cut_off(download_->reply, download_->cut_reason, "cancelled");
}

void UpdateClient::check_declared_size() {
  if (!download_ || !download_->reply) return;
  Download& d = *download_;
  const std::optional<int> status = http_status(d.reply);
  const QVariant length = d.reply->header(QNetworkRequest::ContentLengthHeader);
  // The length of an error page says nothing about the package, so the HTTP status is left to be
  // the reported failure.
  if (!status || *status < 200 || *status >= 300 || !length.isValid()) return;
  // A compressed answer declares its compressed size; only the cap bounds what it unpacks to.
  if (d.reply->rawHeader("Content-Encoding").isEmpty()) d.declared = length.toLongLong();
  if (length.toLongLong() > options_.package_max_bytes)
    cut_off(d.reply, d.cut_reason,
            QString("the package is %1 bytes, more than the %2 accepted").arg(length.toLongLong()).arg(options_.package_max_bytes));
}

void UpdateClient::receive_download_data() {
  if (!download_ || !download_->reply) return;
  Download& d = *download_;
  // Once cut off, the file and the digest are left as they are; finish_download discards them.
  if (d.cut_reason) return;
  const std::optional<int> status = http_status(d.reply);
  if (!status || *status < 200 || *status >= 300) {
    d.reply->skip(d.reply->bytesAvailable());  // an error page is not kept
    return;
  }
  // Opened on the first data of a 2xx answer, so an error answer creates no file.
  if (!d.file.isOpen()) {
    if (const std::optional<QString> failure = d.open_part()) {
      cut_off(d.reply, d.cut_reason, "cannot create " + d.file.fileName() + ": " + *failure);
      return;
    }
  }
  // With 1000 bytes declared and a cap of 5000 the limit is 1000; with nothing declared it is
  // 5000.
  const qint64 limit = std::min(d.declared.value_or(options_.package_max_bytes), options_.package_max_bytes);
  while (d.reply->bytesAvailable() > 0) {
    const QByteArray chunk = d.reply->read(static_cast<qint64>(UPDATE_DOWNLOAD_CHUNK_BYTES));
    if (chunk.isEmpty()) break;
    // Counted before writing, so the chunk that goes over the limit reaches neither the disk nor
    // the digest.
    d.received += chunk.size();
    if (d.received > limit) {
      const QString why = d.declared ? QString("the server sent more than the %1 bytes it declared").arg(*d.declared)
                                     : QString("the package is larger than %1 bytes").arg(options_.package_max_bytes);
      cut_off(d.reply, d.cut_reason, why);
      return;
    }
    if (d.file.write(chunk) != chunk.size()) {
      cut_off(d.reply, d.cut_reason, "cannot write " + d.file.fileName() + ": " + d.file.errorString());
      return;
    }
    // Fed in the same order as the writes, so the digest is ready at the end without reading the
    // file again.
    d.hash.addData(chunk);
  }
}

void UpdateClient::finish_download() {
  if (!download_ || !download_->reply) return;
  // Takes the bytes still buffered in the reply; without this the digest could miss the end of the
  // package.
  if (download_->reply->error() == QNetworkReply::NoError) receive_download_data();
  if (!download_) return;  // the last bytes broke a bound and that already ended the download
  // Taken out of the member before any callback runs, so a callback may start the next download,
  // and later signals find nothing to work on.
  std::unique_ptr<Download> d = std::move(download_);
  QNetworkReply* reply = d->reply;
  reply->deleteLater();
  DownloadResult result;
  const bool timed_out = reply->error() == QNetworkReply::OperationCanceledError;
  if (d->cut_reason || reply->error() != QNetworkReply::NoError) {
    const QString detail =
        d->cut_reason ? *d->cut_reason : failure_text(reply, timed_out, options_.download_timeout_ms);
    d->discard_part();
    result.error = error_with_detail(ERR_DOWNLOAD_FAILED, qs(detail));
    d->done(result);
    return;
  }
  // An empty 2xx body never opened the file. It is created here so that an empty package passes
  // through the same digest test and rename as any other.
  if (!d->file.isOpen() && d->open_part()) {
    result.error = error_with_detail(ERR_DOWNLOAD_FAILED, "cannot create " + qs(d->file.fileName()));
    d->done(result);
    return;
  }
  d->file.close();
  // toHex() gives lower-case digits, and the comparison is by plain text, so the expected digest
  // has to be in that form too.
  const std::string received = d->hash.result().toHex().toStdString();
  if (received != d->expected) {
    d->discard_part();
    result.error = sha256_mismatch_error(d->expected, received);
    d->done(result);
    return;
  }
  // Told by its path only while that path still names the folder the package was saved in.
  if (!d->folder->is_at(d->target.parent_path())) {
    d->discard_part();
    result.error = error_with_detail(ERR_SAVE_FAILED, "the folder " + d->target.parent_path().string() +
                                                          " was replaced during the download; nothing was saved");
    d->done(result);
    return;
  }
  // In place of whatever stands at the name (a link there is replaced, never followed).
  if (!d->folder->rename(d->part_name, d->name)) {
    // Read before the message is put together, as later calls may overwrite errno.
    const std::string why = std::error_code(errno, std::generic_category()).message();
    result.error = error_with_detail(ERR_SAVE_FAILED, why + ": " + d->target.string());
    d->done(result);
    return;
  }
  result.ok = true;
  result.file_path = d->target.string();
  result.sha256 = received;
  d->done(result);
}

}  // namespace brilvane
