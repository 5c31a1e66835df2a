#pragma once
// A small HTTP/1.1 server on loopback for the support tools' tests: plain or TLS with a test
// certificate authority made at test time (by the openssl command), a table of canned answers by
// path, a record of every request, and answers that never come (for time-outs). Runs on the
// thread's event loop, beside the client under test.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <optional>

#include "support/required_service.h"
#include "ui/widgets/widget_probe.h"

class QTcpServer;
class QTcpSocket;

namespace brilvane::test {

struct TestCertificates {
  QSslCertificate ca;
  QSslCertificate server;  // for 127.0.0.1 and localhost, signed by `ca`
  QSslKey key;
};

// Makes a fresh test authority and server certificate in `folder`; none when openssl cannot run
// (the reason in `error`).
std::optional<TestCertificates> make_test_certificates(const QString& folder, QString& error);

// Whether the openssl command that makes the test certificates is on the PATH.
bool openssl_available();

struct RecordedRequest {
  QByteArray method;
  QByteArray path;  // with its query
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

struct CannedResponse {
  int status = 200;
  QByteArray reason = "OK";
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  bool never_answer = false;  // keep the connection open without a word
  // The Content-Length sent in place of the body's own (the connection then stays open after the
  // body, as if the rest were still coming); none with `no_length` (the body ends at the close).
  std::optional<qint64> declared_length;
  bool no_length = false;
  int drip_ms = 0;  // the body sent one byte at a time, one every so many milliseconds
};

class LocalHttpServer : public QObject {
  Q_OBJECT

 public:
  // TLS when certificates are given.
  explicit LocalHttpServer(std::optional<TestCertificates> tls = std::nullopt);
  ~LocalHttpServer() override;

  bool listen();
  // "https://127.0.0.1:<port>" + path (http for a plain server).
  QString url(const QByteArray& path) const;
  // The answer for requests to `path` (the query ignored); other paths get 404.
  void route(const QByteArray& path, CannedResponse response);
  const QList<RecordedRequest>& requests() const { return requests_; }
  int connections() const { return connections_; }

 private:
  void accept();
  void read(QTcpSocket* socket);
  void drip(QTcpSocket* socket, QByteArray rest, int interval_ms);

  std::optional<TestCertificates> tls_;
  QTcpServer* server_ = nullptr;
  QMap<QByteArray, CannedResponse> routes_;
  QList<RecordedRequest> requests_;
  QMap<QTcpSocket*, QByteArray> buffers_;
  int connections_ = 0;
};

// Runs the thread's event loop until `done` holds or a generous limit passes; the result says
// which. The limit only keeps a broken test from hanging.
template <class Condition>
bool process_events_until(Condition done, int limit_ms = 30000);

}  // namespace brilvane::test

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

template <class Condition>
bool brilvane::test::process_events_until(Condition done, int limit_ms) {
  QDeadlineTimer deadline(limit_ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// A widget test that meets a TLS server of the test authority: skipped without openssl (failed
// where the test script requires its services); inside, certificates that openssl could not make
// are a failure.
#define BRILVANE_HTTPS_TEST(...)                                                                  \
  do {                                                                                            \
    BRILVANE_NEEDS_SERVICE(!::brilvane::test::openssl_available(), "openssl is not installed"); \
    BRILVANE_WIDGET_TEST(__VA_ARGS__);                                                            \
  } while (false)
