/*
 * Stores a feedback record in a local log, then posts it over https in the background. Storing
 * comes first and throws on failure, so a caller gets a record to send only once it is on disk.
 * Each post that is not abandoned ends with one line to the sink and one signal.
 */
#include "ui/support/feedback_submission.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <exception>
#include <optional>

#include "ui/support/https_request.h"
#include "utils/json_text.h"

namespace brilvane {

// The sink is called without a check, so it must not be empty.
FeedbackPoster::FeedbackPoster(LineSink sink, Options options, QObject* parent)
    : QObject(parent), sink_(std::move(sink)), options_(std::move(options)), network_(new QNetworkAccessManager(this)) {}

FeedbackPoster::~FeedbackPoster() {
  for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>()) {
    // Aborting emits `finished` at once; disconnecting first keeps the handler from running on a
    // half-destroyed poster.
    reply->disconnect(this);
    reply->abort();
  }
}

// A refused address or failed serialisation signals before this returns, so connect to
// `post_finished` beforehand. Neither counts as pending.
void FeedbackPoster::post(const QString& endpoint, const Json& record) {
  const std::optional<QUrl> url = https_url(endpoint);
  if (!url) {
    sink_("[feedback] Formspree sync skipped: the form address is not an https address");
    emit post_finished();
    return;
  }
  std::string body;
  try {
    body = dump_json_line(feedback_post_body(record));
  } catch (const std::exception& e) {
    sink_(feedback_post_outcome_line(std::nullopt, std::string(e.what())));
    emit post_finished();
    return;
  }
  QNetworkRequest request = https_request(*url, FEEDBACK_USER_AGENT, options_.timeout_ms, options_.extra_ca_certificates);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setRawHeader("Accept", "application/json");
  QNetworkReply* reply = network_->post(request, QByteArray::fromStdString(body));
  ++pending_;
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    // A reply must not be deleted directly inside its own signal.
    reply->deleteLater();
    --pending_;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Any HTTP status counts as an answer, 404 included.
    if (status.isValid()) {
      sink_(feedback_post_outcome_line(status.toInt(), std::nullopt));
    } else if (reply->error() == QNetworkReply::NoError) {
      sink_(feedback_post_outcome_line(std::nullopt, std::nullopt));
    } else {
      // With the destructor's aborts disconnected, cancellation here means the timeout: 2500 ms
      // reads "2.5 s".
      const QString failure = reply->error() == QNetworkReply::OperationCanceledError
                                  ? QString("no answer for %1 s").arg(options_.timeout_ms / 1000.0)
                                  : reply->errorString();
      sink_(feedback_post_outcome_line(std::nullopt, failure.toStdString()));
    }
    emit post_finished();
  });
}

Json store_feedback_record(const Json& ticket, const FeedbackRecordParts& parts, const std::filesystem::path& log_file) {
  Json record = build_feedback_record(ticket, parts);
  append_feedback_record(log_file, record);
  return record;
}

std::optional<std::filesystem::path> send_stored_feedback(const Json& record, const std::filesystem::path& log_file,
                                                          const QString& endpoint, FeedbackPoster& poster,
                                                          const std::function<void(const QString& line)>& append_debug_line) {
  append_debug_line("[feedback] saved -> " + QString::fromStdString(log_file.string()));
  if (endpoint.trimmed().isEmpty()) return log_file;
  poster.post(endpoint, record);
  // None means the post was handed over, not that it succeeded.
  return std::nullopt;
}

}  // namespace brilvane
