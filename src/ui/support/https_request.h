#pragma once
// The https requests the support tools send (the update check and download, the feedback post):
// the address check they share and the request's common settings. Plain values; any thread,
// though the tools use them on the GUI thread.
#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <optional>
#include <string_view>

namespace brilvane {

// The trimmed address as a strict URL when it is an https address with a host; none otherwise.
std::optional<QUrl> https_url(const QString& address);

// A request to `url` with the user agent, a redirect policy that never leaves https, the transfer
// time-out, and the certificates trusted besides the system's (tests; none: the system's alone).
QNetworkRequest https_request(const QUrl& url, std::string_view user_agent, int timeout_ms,
                              const QList<QSslCertificate>& extra_ca_certificates);

}  // namespace brilvane
