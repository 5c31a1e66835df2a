/*
 * Answers real HTTP or HTTPS requests on loopback from a table of canned replies, and has openssl
 * make the certificates that the HTTPS form needs. A test builds the server, calls listen() so
 * that a port exists, then builds addresses with url() and fills the table with route(). Each
 * accepted socket gets its own buffer, which read() fills until a whole request has arrived; the
 * request is then recorded and answered at once, byte by byte through drip(), or not at all.
 * Everything runs in slots and timers on the owner's thread, so nothing moves unless that thread
 * runs its event loop.
 */
#include "ui/support/local_http_server.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace brilvane::test {
namespace {

// The arguments can use bare file names because the process works inside `folder`. A failure
// leaves its reason in `error`, with openssl's own error output when the command ran and failed.
bool run_openssl(const QString& folder, const QStringList& arguments, QString& error) {
  QProcess process;
  process.setWorkingDirectory(folder);
  process.start("openssl", arguments);
  if (!process.waitForStarted(10000)) {
    error = "openssl cannot be started (install it with scripts/setup.sh)";
    return false;
  }
  process.waitForFinished(60000);
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    error = "openssl failed: " + QString::fromLocal8Bit(process.readAllStandardError());
    return false;
  }
  return true;
}

QByteArray read_file(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

bool openssl_available() { return !QStandardPaths::findExecutable("openssl").isEmpty(); }

// Three openssl runs build on each other's files: the authority, then the server's key and
// request, then the request signed with the authority's key. The chain of || stops at the first
// failure, so `error` tells of that step.
std::optional<TestCertificates> make_test_certificates(const QString& folder, QString& error) {
  const QStringList ec_key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  {
    // The inner block closes the file before openssl starts, so that its text is flushed to disk
    // when the signing step reads it.
    QFile extensions(folder + "/server.ext");
    if (!extensions.open(QIODevice::WriteOnly)) {
      error = "cannot write " + extensions.fileName();
      return std::nullopt;
    }
    extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                     "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
  }
  if (!run_openssl(folder,
                   QStringList{"req", "-x509"} + ec_key +
                       QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=Brilvane Test CA"},
                   error) ||
      !run_openssl(folder,
                   QStringList{"req"} + ec_key +
                       QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
                   error) ||
      !run_openssl(folder,
                   {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                    "server.crt", "-days", "2", "-extfile", "server.ext"},
                   error)) {
    return std::nullopt;
  }
  TestCertificates certificates{QSslCertificate(read_file(folder + "/ca.crt")),
                                QSslCertificate(read_file(folder + "/server.crt")),
                                QSslKey(read_file(folder + "/server.key"), QSsl::Ec)};
  // read_file() gives empty bytes for a file it cannot open, which parse to a null certificate or
  // key, so this one test covers missing and unreadable files alike.
  if (certificates.ca.isNull() || certificates.server.isNull() || certificates.key.isNull()) {
    error = "the test certificates cannot be read";
    return std::nullopt;
  }
  return certificates;
}

LocalHttpServer::LocalHttpServer(std::optional<TestCertificates> tls) : tls_(std::move(tls)) {
  if (tls_) {
    auto* server = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(tls_->server);
    configuration.setPrivateKey(tls_->key);
    // The server asks its clients for no certificate; checking the server's own is left to the
    // client.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    server_ = server;
  } else {
    server_ = new QTcpServer(this);
  }
  // With TLS this signal comes after the handshake, so accept() receives sockets that already
  // carry decrypted data.
  connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
}

LocalHttpServer::~LocalHttpServer() {
  // abort() emits disconnected at once, and that handler removes the socket from buffers_. The
  // loop runs over the copy that keys() returns, so the removal cannot disturb it, and buffers_
  // still exists at this point.
  for (QTcpSocket* socket : buffers_.keys()) socket->abort();
}

// Port 0 lets the system choose a free port, so url() is meaningful after this call and not
// before.
bool LocalHttpServer::listen() { return server_->listen(QHostAddress::LocalHost, 0); }

QString LocalHttpServer::url(const QByteArray& path) const {
  return QString("%1://127.0.0.1:%2%3").arg(tls_ ? "https" : "http").arg(server_->serverPort()).arg(QString(path));
}

void LocalHttpServer::route(const QByteArray& path, CannedResponse response) { routes_[path] = std::move(response); }

void LocalHttpServer::accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    ++connections_;
    // The entry also marks the socket as live, which is how the destructor finds it.
    buffers_[socket] = QByteArray();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      buffers_.remove(socket);
      socket->deleteLater();
    });
    // Bytes that came before readyRead was connected may bring no further signal, so they are read
    // here.
    if (socket->bytesAvailable() > 0) read(socket);
  }
}

// Runs for each piece that arrives and returns early until the headers and the whole body are in
// the buffer.
void LocalHttpServer::read(QTcpSocket* socket) {
  QByteArray& buffer = buffers_[socket];
  buffer += socket->readAll();
  const qsizetype header_end = buffer.indexOf("\r\n\r\n");
  if (header_end < 0) return;
  RecordedRequest request;
  const QList<QByteArray> lines = buffer.left(header_end).split('\n');
  const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
  request.method = request_line.value(0);
  request.path = request_line.value(1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
  }
  const qsizetype length = request.headers.value("content-length", "0").toLongLong();
  // The 4 is the blank line's "\r\n\r\n": with header_end 50 and a length of 10, the request is
  // complete at 64 bytes.
  if (buffer.size() < header_end + 4 + length) return;
  request.body = buffer.mid(header_end + 4, length);
  buffer.clear();
  // Recorded before the answer is chosen, so unknown paths and requests that are never answered
  // count too.
  requests_.append(request);

  // "/a?x=1" is looked up as "/a", while the recorded path keeps its query.
  const QByteArray route = request.path.left(request.path.indexOf('?') < 0 ? request.path.size()
                                                                           : request.path.indexOf('?'));
  const CannedResponse response =
      routes_.value(route, CannedResponse{.status = 404, .reason = "Not Found", .body = "not found"});
  if (response.never_answer) return;
  QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + " " + response.reason + "\r\n";
  for (const auto& [name, value] : response.headers) answer += name + ": " + value + "\r\n";
  if (!response.no_length)
    answer += "Content-Length: " + QByteArray::number(response.declared_length.value_or(response.body.size())) + "\r\n";
  answer += "Connection: close\r\n\r\n";
  if (response.drip_ms > 0) {
    socket->write(answer);
    drip(socket, response.body, response.drip_ms);
    return;
  }
  socket->write(answer + response.body);
  // Closing waits until the written bytes are sent. With a declared length the socket stays open,
  // so a client promised more bytes keeps waiting.
  if (!response.declared_length) socket->disconnectFromHost();
}

// Each timer sends one byte and starts the next; one more interval closes the connection. "ab" at
// 200 ms goes out at 200 and 400 ms and closes at 600. The QPointer turns null if the client
// leaves and the socket is deleted between two ticks.
void LocalHttpServer::drip(QTcpSocket* socket, QByteArray rest, int interval_ms) {
  QPointer<QTcpSocket> alive(socket);
  QTimer::singleShot(interval_ms, this, [this, alive, rest, interval_ms] {
    if (!alive || alive->state() != QAbstractSocket::ConnectedState) return;
    if (rest.isEmpty()) {
      alive->disconnectFromHost();
      return;
    }
    alive->write(rest.left(1));
    drip(alive, rest.mid(1), interval_ms);
  });
}

}  // namespace brilvane::test
