#pragma once
// One GUI process per user: a second start hands over to the running instance through a local
// socket and ends; the running instance answers every connection by bringing its window to the
// front. The socket lives in the user's runtime folder ($XDG_RUNTIME_DIR, owner-only), so no other
// user can reach or replace it. GUI thread only.
#include <QLocalServer>
#include <QString>
#include <functional>
#include <memory>

namespace brilvane {

inline constexpr const char* APP_SINGLETON_NAME = "Quorvale_Control_Platform.Singleton.v1";
inline constexpr int SINGLETON_CONNECT_TIMEOUT_MS = 150;

// Full socket path for `server_name` in the user's runtime folder: $XDG_RUNTIME_DIR when it is an
// absolute folder owned by this user and closed to others, else a folder "brilvane-<uid>" in the
// temporary folder, created owner-only and checked the same way. Empty when neither is safe.
QString singleton_socket_path(const QString& server_name);

// True when a running instance accepted a connection within `timeout_ms`; then "activate" is sent
// (delivery not awaited beyond `timeout_ms`).
bool _notify_existing_instance(const QString& server_name, int timeout_ms = SINGLETON_CONNECT_TIMEOUT_MS);

// Listens under `server_name` (a leftover socket is removed first) and calls `on_activate` once per
// accepted connection, whatever it carries; an error thrown by `on_activate` is ignored. None
// when listening failed.
std::unique_ptr<QLocalServer> _start_singleton_server(const QString& server_name,
                                                      std::function<void()> on_activate);

}  // namespace brilvane
