#pragma once
// Tells the window when the settings file may have changed on disk by another hand (the user
// edits it while the program runs). Watches the file and its folder through the system's file
// notifications, so nothing polls: a rewrite in place is seen on the file, an editor's save (a new
// file renamed over the old, or the old moved away first) on the folder, and after each
// replacement the watch follows the file that now stands at the name. A folder that does not exist
// yet is watched for through the nearest folder above it that does. `changed` runs once a burst of
// changes has been quiet for QUIET_MS (an editor writes in several steps), on the GUI thread; the
// program's own saves are seen too and cost one such call each.
// GUI thread only; a child of `parent`.
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <functional>

namespace brilvane {

class SettingsFileWatch : public QObject {
 public:
  SettingsFileWatch(const std::filesystem::path& file, std::function<void()> changed, QObject* parent);

  static constexpr int QUIET_MS = 200;

 private:
  // Watches the folder (or the nearest one above it that exists) and the file now at the name.
  void arm();

  QString file_;
  QString folder_;
  std::function<void()> changed_;
  QFileSystemWatcher watcher_;
  QTimer quiet_;
};

}  // namespace brilvane
