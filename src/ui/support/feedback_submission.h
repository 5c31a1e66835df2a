#pragma once
// What happens to a submitted ticket: it becomes a feedback record, is appended to the local
// feedback log (the submission's outcome the user is told), and is then posted as JSON to the
// feedback web form in the background. The post's outcome only reaches the debug lines; there is
// no retry and no queue of unsent records. Only an https form address is posted to; an empty one
// switches the post off. The store may run on a worker; the post is started on the GUI thread and
// never blocks it.
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <filesystem>
#include <optional>
#include <functional>
#include <string>

#include "utils/feedback_record.h"

class QNetworkAccessManager;

namespace brilvane {

struct FeedbackPosterOptions {
  QList<QSslCertificate> extra_ca_certificates;  // trusted besides the system's (tests)
  int timeout_ms = static_cast<int>(FEEDBACK_POST_TIMEOUT_S * 1000);
};

class FeedbackPoster : public QObject {
  Q_OBJECT

 public:
  // Receives the outcome line of each post (the window's stream queue).
  using LineSink = std::function<void(std::string line)>;
  using Options = FeedbackPosterOptions;

  explicit FeedbackPoster(LineSink sink, Options options = {}, QObject* parent = nullptr);
  // Abandons unfinished posts without outcome lines.
  ~FeedbackPoster() override;

  // Starts one post of the record's body to `endpoint` and returns at once. Its outcome line goes
  // to the sink when the answer is in (or the post failed); an endpoint that is not an https
  // address is not posted to and gets a "sync skipped" line.
  void post(const QString& endpoint, const Json& record);
  int pending() const { return pending_; }

 signals:
  // One post has ended (tests wait for it).
  void post_finished();

 private:
  LineSink sink_;
  Options options_;
  QNetworkAccessManager* network_;
  int pending_ = 0;
};

// The first half of the window's feedback callback, on any thread: the record from the ticket and
// the window's parts, appended to `log_file`. Throws when the record cannot be stored.
Json store_feedback_record(const Json& ticket, const FeedbackRecordParts& parts, const std::filesystem::path& log_file);

// The second half, on the GUI thread once the record is stored: the debug line
// "[feedback] saved -> <path>", then the post when `endpoint` is not empty. Gives `log_file` when
// the record was only stored there (no endpoint), none when it is posted.
std::optional<std::filesystem::path> send_stored_feedback(const Json& record, const std::filesystem::path& log_file,
                                                          const QString& endpoint, FeedbackPoster& poster,
                                                          const std::function<void(const QString& line)>& append_debug_line);

}  // namespace brilvane
