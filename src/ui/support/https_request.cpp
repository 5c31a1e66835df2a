/*
 * Parses an address typed or stored as text into an https URL, and builds requests that share one
 * set of network settings.
 */
#include "ui/support/https_request.h"

#include <QSslConfiguration>

#include "utils/auto_update.h"

namespace brilvane {

std::optional<QUrl> https_url(const QString& address) {
  // Strict mode turns a malformed address into an invalid URL, where Qt's tolerant mode would try
  // to repair it.
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!is_https_address(address.toStdString()) || !url.isValid() || url.host().isEmpty()) return std::nullopt;
  return url;
}

QNetworkRequest https_request(const QUrl& url, std::string_view user_agent, int timeout_ms,
                              const QList<QSslCertificate>& extra_ca_certificates) {
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::UserAgentHeader,
                    QString::fromUtf8(user_agent.data(), static_cast<qsizetype>(user_agent.size())));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(timeout_ms);
  // With no extra certificates the request gets no SSL configuration of its own. Otherwise they
  // join a copy of the default one, so other requests are unaffected.
  if (!extra_ca_certificates.isEmpty()) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(extra_ca_certificates);
    request.setSslConfiguration(ssl);
  }
  return request;
}

}  // namespace brilvane
