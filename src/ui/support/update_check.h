#pragma once
// The user's side of the update check, started by the window's "Check Update" button (with the
// stored manifest address) or the settings dialog's (with the address typed there): resolves and
// stores the address, asks the update client whether a newer version exists, tells the outcome in
// message boxes, asks before downloading, downloads the package with its SHA-256 check into the
// per-user downloads folder (with a progress dialog that can cancel), tells the user to install
// it by hand and opens that folder. The network work never blocks the GUI thread; one check runs
// at a time. GUI thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ui/support/update_client.h"
#include "ui/text/text_table.h"

class QProgressDialog;
class QWidget;

namespace brilvane {

class SupportPrompts;

class UpdateCheck : public QObject {
  Q_OBJECT

 public:
  struct Host {
    std::function<const TextTable&()> active_text;
    // The manifest address in use (`_update_manifest_url`).
    std::function<std::string()> manifest_url;
    // Stores the address as the one in use and saves the settings.
    std::function<void(const std::string& url)> store_manifest_url;
    std::function<void(const QString& message)> log;  // the window log
    std::filesystem::path download_dir;
    std::string current_version;
    SupportPrompts* prompts = nullptr;
    QWidget* parent = nullptr;  // the window; the boxes stand over the dialog open over it, if any
  };

  UpdateCheck(Host host, UpdateClient::Options client_options = {}, QObject* parent = nullptr);

  // The address given (ignored when empty), else the stored one. While a check runs, nothing.
  void check_update_now(const std::optional<std::string>& manifest_url = std::nullopt);
  bool running() const { return running_; }

 signals:
  // The check has ended, whatever its outcome.
  void finished();

 private:
  void on_checked(const UpdateCheckResult& result);
  void on_downloaded(const DownloadResult& result);
  // Logs the error behind `log_prefix`, shows it in the update_error box and ends the check.
  void fail(const char* log_prefix, const std::string& error);
  void end();
  QString title() const;
  void warn_error(const std::string& error);

  Host host_;
  UpdateClient client_;
  bool running_ = false;
  bool download_cancelled_ = false;  // the user stopped the running download
  QPointer<QProgressDialog> progress_;
};

}  // namespace brilvane
