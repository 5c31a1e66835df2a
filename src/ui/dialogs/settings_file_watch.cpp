#include "ui/dialogs/settings_file_watch.h"

#include <QFileInfo>

namespace brilvane {

SettingsFileWatch::SettingsFileWatch(const std::filesystem::path& file, std::function<void()> changed,
                                     QObject* parent)
    : QObject(parent),
      file_(QString::fromStdString(file.string())),
      folder_(QString::fromStdString(file.parent_path().string())),
      changed_(std::move(changed)) {
  quiet_.setSingleShot(true);
  quiet_.setInterval(QUIET_MS);
  connect(&quiet_, &QTimer::timeout, this, [this] {
    if (changed_) changed_();
  });
  const auto seen = [this] {
    // A file replaced or removed drops out of the watch: the one that now stands there is taken up.
    arm();
    quiet_.start();
  };
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, seen);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, seen);
  arm();
}

void SettingsFileWatch::arm() {
  QString folder = folder_;
  while (!QFileInfo(folder).isDir()) {
    const QString above = QFileInfo(folder).path();
    if (above == folder) return;
    folder = above;
  }
  for (const QString& watched : watcher_.directories()) {
    if (watched != folder) watcher_.removePath(watched);
  }
  if (!watcher_.directories().contains(folder)) watcher_.addPath(folder);
  // A file's watch is on the file that stood at the name when it was made: after a replacement the
  // one that stands there now is watched instead.
  if (watcher_.files().contains(file_)) watcher_.removePath(file_);
  if (folder == folder_ && QFileInfo::exists(file_)) watcher_.addPath(file_);
}

}  // namespace brilvane
