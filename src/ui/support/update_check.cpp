/*
 * Leads the user through an update as a chain of callbacks: check_update_now starts the request,
 * on_checked judges the answer and may start a download, and on_downloaded reports how that ended.
 * running_ is set just before the request and cleared only in end(), so every path after that
 * point has to reach end(), or later checks would be ignored. Texts are fetched from the host when
 * they are needed, so a language change between the steps is picked up.
 */
#include "ui/support/update_check.h"

#include <QFileInfo>
#include <QProgressDialog>
#include <QUrl>
#include <exception>

#include "ui/dialogs/window_modal.h"
#include "ui/support/support_prompts.h"
#include "utils/unicode_text.h"

namespace brilvane {
namespace {

QString fill(const QString& text, const char* name, const QString& value) {
  return fill_placeholders(text, {{name, value}});
}

}  // namespace

// The clean-up reads host_, as the parameter has already been moved from.
UpdateCheck::UpdateCheck(Host host, UpdateClient::Options client_options, QObject* parent)
    : QObject(parent), host_(std::move(host)), client_(std::move(client_options), this) {
  // One download runs at a time and only while the program runs: any ".part" here is a dead one.
  remove_partial_downloads(host_.download_dir);
}

QString UpdateCheck::title() const { return host_.active_text().text("settings", "Settings"); }

void UpdateCheck::warn_error(const std::string& error) {
  const QString text = host_.active_text().text("update_error", "Update check failed: {error}");
  host_.prompts->warning(host_.parent, title(), fill(text, "error", QString::fromStdString(error)));
}

void UpdateCheck::check_update_now(const std::optional<std::string>& manifest_url) {
  // A second request is dropped, not queued. finished() is emitted only for a check that got as
  // far as setting running_.
  if (running_) return;
  std::string url = manifest_url.value_or("");
  // Only an empty address falls back to the stored one. An address of blanks alone is trimmed to
  // nothing below and ends in the warning.
  if (url.empty()) url = host_.manifest_url();
  url = std::string(unicode_trim(url));
  if (url.empty()) {
    host_.prompts->warning(host_.parent, title(), host_.active_text().text("update_manifest_missing"));
    return;
  }
  try {
    host_.store_manifest_url(url);
  } catch (const std::exception& e) {
    // The check itself needs no saved settings; the next save tries again.
    host_.log(QString("Update: settings save failed: ") + e.what());
  }
  // Set before the call, so that an answer arriving during it could still clear the flag through
  // end().
  running_ = true;
  client_.check_update(QString::fromStdString(url), QString::fromStdString(host_.current_version),
                       [this](const UpdateCheckResult& result) { on_checked(result); });
}

void UpdateCheck::on_checked(const UpdateCheckResult& result) {
  const TextTable& t = host_.active_text();
  if (!result.ok) {
    fail("Update check failed: ", result.error.empty() ? "unknown" : result.error);
    return;
  }
  if (!result.update_available) {
    host_.log("Update: already latest");
    host_.prompts->information(host_.parent, title(), t.text("update_latest", "You are on the latest version."));
    // Ending only after the box has closed keeps the check running meanwhile, so another press of
    // the button does nothing.
    end();
    return;
  }
  if (result.sha256.empty()) {
    // Nothing unverifiable is downloaded, so the user is not asked to.
    fail("Update check failed: ", sha256_missing_error());
    return;
  }
  const QString version = QString::fromStdString(std::string(unicode_trim(result.latest_version)));
  const QString question =
      fill(t.text("update_available", "New version found: {version}\nDownload update package now?"), "version", version);
  if (!host_.prompts->question(host_.parent, title(), question)) {
    end();
    return;
  }
  progress_ = new QProgressDialog(box_parent(host_.parent));
  progress_->setWindowTitle(title());
  progress_->setLabelText(version);
  progress_->setCancelButtonText(t.text("cancel", "Cancel"));
  // An empty range shows a busy bar until the total size is known.
  progress_->setRange(0, 0);
  make_window_modal(*progress_);
  // With Qt's defaults the dialog would reset and hide itself on reaching its maximum, possibly
  // before the download's outcome is in.
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  // The Cancel button, the title bar's close and Escape all stop the transfer.
  download_cancelled_ = false;
  const auto cancel = [this] {
    // Set before the transfer is stopped, so on_downloaded sees it even if the client reports back
    // at once.
    download_cancelled_ = true;
    client_.cancel_download();
  };
  connect(progress_, &QProgressDialog::canceled, this, cancel);
  connect(progress_, &QDialog::rejected, this, cancel);
  progress_->show();
  client_.download_with_verify(
      QString::fromStdString(result.download_url), QString::fromStdString(result.sha256), host_.download_dir,
      [this](const DownloadResult& download) { on_downloaded(download); },
      [this](qint64 received, qint64 total) {
        // The dialog may be gone by now, for instance with its parent; the QPointer is null then.
        if (!progress_) return;
        if (total > 0) {
          progress_->setRange(0, 1000);
          // Progress is in thousandths: 3,000,000 of 12,000,000 bytes gives 250. The product is
          // formed in 64 bits and only the small result is cast, so large packages do not overflow
          // the int.
          progress_->setValue(static_cast<int>(received * 1000 / total));
        }
      });
}

void UpdateCheck::on_downloaded(const DownloadResult& result) {
  if (progress_) {
    // Hidden at once, because deleteLater waits for the event loop and the dialog would otherwise
    // linger beside the outcome box.
    progress_->hide();
    progress_->deleteLater();
  }
  // Success is tested first: a cancel that comes too late to stop the download still leads to the
  // normal ending.
  if (!result.ok && download_cancelled_) {
    // The user's own choice: nothing failed, so no warning.
    host_.log("Update download cancelled");
    end();
    return;
  }
  if (!result.ok) {
    fail("Update download failed: ", result.error.empty() ? "download_failed" : result.error);
    return;
  }
  const QString path = QString::fromStdString(result.file_path);
  host_.log("Update downloaded: " + path);
  const QString text = host_.active_text().text(
      "update_downloaded", "Update package downloaded:\n{path}\n\nPlease close the app and install manually.");
  host_.prompts->information(host_.parent, title(), fill(text, "path", path));
  const QString folder = QFileInfo(path).absolutePath();
  // The result is ignored, since the box before it has already shown the path.
  if (!folder.isEmpty()) host_.prompts->open_url(QUrl::fromLocalFile(folder));
  end();
}

void UpdateCheck::fail(const char* log_prefix, const std::string& error) {
  host_.log(log_prefix + QString::fromStdString(error));
  warn_error(error);
  end();
}

// The flag is cleared before the signal, so a slot connected to finished() can start a new check
// right away.
void UpdateCheck::end() {
  running_ = false;
  emit finished();
}

}  // namespace brilvane
