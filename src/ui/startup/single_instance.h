#pragma once
// One GUI process per user: a second start hands over to the running instance through a local
// socket and ends; the running instance answers every connection by bringing its window to the
// front. The socket lives in the user's runtime folder ($XDG_RUNTIME_DIR, owner-only), so no other
// user can reach or replace it; a lock file beside it decides which of two starts at the same
// moment runs. GUI thread only.
#include <QLocalServer>
#include <QString>
#include <functional>
#include <memory>

namespace brilvane {

inline constexpr const char* APP_SINGLETON_NAME = "Brilvane_Control_Platform.Singleton.v1";
inline constexpr int SINGLETON_CONNECT_TIMEOUT_MS = 150;

// Full socket path for `server_name` in the user's runtime folder: $XDG_RUNTIME_DIR when it is an
// absolute folder owned by this user and closed to others, else a folder "brilvane-<uid>" in the
// temporary folder ($TMPDIR, else /tmp; the user's values, platform/users_environment.h), created owner-only and checked the same way. Empty when neither is safe.
QString singleton_socket_path(const QString& server_name);

// True when a running instance accepted a connection within `timeout_ms`; then "activate" is sent
// (delivery not awaited beyond `timeout_ms`).
bool _notify_existing_instance(const QString& server_name, int timeout_ms = SINGLETON_CONNECT_TIMEOUT_MS);

// Listens under `server_name` (a leftover socket is removed first) and calls `on_activate` once per
// accepted connection, whatever it carries; an error thrown by `on_activate` is ignored, and each
// connection's socket is freed once handled. None when listening failed.
std::unique_ptr<QLocalServer> _start_singleton_server(const QString& server_name,
                                                      std::function<void()> on_activate);

// The channel held by the one running instance: an exclusive lock on "<socket path>.lock", kept
// while the object lives (the system drops it when the process dies), and the server listening
// under the name. Destroying it stops listening, which removes the socket, and releases the lock.
class SingletonChannel {
 public:
  SingletonChannel(int lock_fd, std::unique_ptr<QLocalServer> server);
  ~SingletonChannel();
  SingletonChannel(const SingletonChannel&) = delete;
  SingletonChannel& operator=(const SingletonChannel&) = delete;

  // Null when this instance runs without a channel (no private runtime folder, listening failed).
  QLocalServer* server() const { return server_.get(); }

 private:
  int lock_fd_;
  std::unique_ptr<QLocalServer> server_;
};

// Claims the channel before anything else of the start runs, so two starts can never both go on:
// none when another instance holds the lock. Otherwise this process holds it from now on and
// listens through `_start_singleton_server`, which replaces any socket a dead instance left.
std::unique_ptr<SingletonChannel> _claim_singleton_channel(const QString& server_name,
                                                           std::function<void()> on_activate);

// Hands over to the instance that holds the channel: `_notify_existing_instance` again and again
// until it answers or `patience_ms` ran out (the holder may have taken the lock a moment before it
// listens).
bool _hand_over_to_channel_holder(const QString& server_name, int patience_ms = 1000);

}  // namespace brilvane
