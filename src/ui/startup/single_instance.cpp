/*
 * Lets one process per user hold a lock file and listen on a local socket beside it, while later
 * starts connect to that socket to wake it. Both paths come from the same folder lookup, so the
 * claiming and the connecting side must see the same environment. A claim takes the lock first and
 * listens second; a start that gets null back is expected to hand over, retrying across the gap
 * between those two steps.
 */
#include "ui/startup/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

#include "platform/users_environment.h"

namespace brilvane {
namespace {

// lstat does not follow a symbolic link, so a link is refused even when its target would pass. Any
// group or other bit fails the mask: 0700 passes, 0750 leaves 050 and is refused.
bool is_private_folder(const QString& folder) {
  struct stat info {};
  const QByteArray native = QFile::encodeName(folder);
  return ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 077) == 0;
}

QString private_runtime_folder() {
  // The user's folders: a run as root gives the libraries folders of its own.
  const QString runtime = QString::fromStdString(users_env("XDG_RUNTIME_DIR").value_or(""));
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && is_private_folder(runtime)) return runtime;
  const QString temp = QString::fromStdString(users_env("TMPDIR").value_or(""));
  // For user id 1000 with TMPDIR unset this gives /tmp/brilvane-1000. The mkdir result is ignored
  // because the folder may exist from an earlier run; the check after it decides.
  const QString fallback =
      QDir::cleanPath(temp.isEmpty() ? QStringLiteral("/tmp") : temp) + "/brilvane-" + QString::number(::geteuid());
  ::mkdir(QFile::encodeName(fallback).constData(), 0700);
  return is_private_folder(fallback) ? fallback : QString();
}

}  // namespace

QString singleton_socket_path(const QString& server_name) {
  const QString folder = private_runtime_folder();
  return folder.isEmpty() ? QString() : folder + "/" + server_name;
}

bool _notify_existing_instance(const QString& server_name, int timeout_ms) {
  const QString path = singleton_socket_path(server_name);
  if (path.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(path, QIODevice::ReadWrite);
  if (!socket.waitForConnected(timeout_ms)) return false;
  socket.write("activate", 8);
  socket.flush();
  socket.waitForBytesWritten(timeout_ms);
  socket.disconnectFromServer();
  return true;
}

std::unique_ptr<QLocalServer> _start_singleton_server(const QString& server_name,
                                                      std::function<void()> on_activate) {
  const QString path = singleton_socket_path(server_name);
  if (path.isEmpty()) return nullptr;
  QLocalServer::removeServer(path);
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(path)) return nullptr;
  QLocalServer* raw = server.get();
  // The server is also the connection's context object, so the raw pointer cannot outlive it in
  // the handler.
  QObject::connect(raw, &QLocalServer::newConnection, raw, [raw, on_activate = std::move(on_activate)] {
    while (raw->hasPendingConnections()) {
      QLocalSocket* socket = raw->nextPendingConnection();
      try {
        on_activate();
      } catch (...) {
      }
      if (socket) {
        socket->disconnectFromServer();
        socket->deleteLater();
      }
    }
  });
  return server;
}

SingletonChannel::SingletonChannel(int lock_fd, std::unique_ptr<QLocalServer> server)
    : lock_fd_(lock_fd), server_(std::move(server)) {}

SingletonChannel::~SingletonChannel() {
  // The socket file goes while the lock is still held; in the other order a new holder could
  // already be listening and lose its socket here.
  server_.reset();  // closing the server removes its socket file
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::unique_ptr<SingletonChannel> _claim_singleton_channel(const QString& server_name,
                                                           std::function<void()> on_activate) {
  const QString path = singleton_socket_path(server_name);
  if (path.isEmpty()) return std::make_unique<SingletonChannel>(-1, nullptr);
  const QByteArray lock_path = QFile::encodeName(path + ".lock");
  const int fd = ::open(lock_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close, which may change it. Null is returned only for a lock held
    // elsewhere; other lock errors go on without one.
    const bool held_elsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    if (held_elsewhere) return nullptr;
    return std::make_unique<SingletonChannel>(-1, _start_singleton_server(server_name, std::move(on_activate)));
  }
  return std::make_unique<SingletonChannel>(fd, _start_singleton_server(server_name, std::move(on_activate)));
}

bool _hand_over_to_channel_holder(const QString& server_name, int patience_ms) {
  // Expiry is checked after an attempt, so even zero patience tries once.
  const QDeadlineTimer deadline(patience_ms);
  for (;;) {
    if (_notify_existing_instance(server_name)) return true;
    if (deadline.hasExpired()) return false;
    QThread::msleep(20);
  }
}

}  // namespace brilvane
