#include "tools/gui_probe.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "ui/dialogs/controller_install_dialog.h"
#include "ui/dialogs/install_preview_widget.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

constexpr int HEARTBEAT_MS = 4;
constexpr qint64 SETTLE_MS = 300;       // an action is measured at least this long
constexpr qint64 GIVE_UP_MS = 30000;
constexpr qint64 DIAGNOSIS_GIVE_UP_MS = 180000;  // a whole diagnostic run, up to its 120 s limit
// An environment check or repair: a search's bound of 20 s for its looks at the OpenRGB server, a
// server start with its forced restart (about 19 s), and one that waited for the other to end.
constexpr qint64 ENVIRONMENT_GIVE_UP_MS = 120000;

class GuiProbe final : public QObject {
 public:
  GuiProbe(int read_fd, int keep_fd, QString answers, MainWindow& window)
      : QObject(&window),
        window_(window),
        read_fd_(read_fd),
        keep_fd_(keep_fd),
        answers_(std::move(answers)),
        notifier_(read_fd, QSocketNotifier::Read) {
    connect(&notifier_, &QSocketNotifier::activated, this, [this] { read_commands(); });
    heartbeat_.setTimerType(Qt::PreciseTimer);
    connect(&heartbeat_, &QTimer::timeout, this, [this] { largest_gap_ = std::max(largest_gap_, since_tick_.restart()); });
    settle_.setInterval(10);
    connect(&settle_, &QTimer::timeout, this, [this] { check_settled(); });
  }
  ~GuiProbe() override {
    ::close(read_fd_);
    ::close(keep_fd_);
  }

 private:
  struct Action {
    QString name;
    std::function<void()> start;
    std::function<bool()> settled;
    bool close_dialog = false;  // a dialog the action opens is closed once measured
    qint64 give_up_ms = GIVE_UP_MS;
  };

  void read_commands() {
    char chunk[256];
    for (ssize_t got; (got = ::read(read_fd_, chunk, sizeof chunk)) > 0;) pending_.append(chunk, got);
    for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
      const QString command = QString::fromUtf8(pending_.left(end)).trimmed();
      pending_.remove(0, end + 1);
      // Out of the notifier's handler: an action may run a dialog's own event loop.
      if (!command.isEmpty()) QTimer::singleShot(0, this, [this, command] { run(command); });
    }
  }

  bool output_idle() const { return !window_._output_power->busy() && !window_._device_worker->busy(); }

  // True once a modal dialog has been up for SETTLE_MS.
  bool dialog_shown() {
    const QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) return false;
    if (!dialog_seen_.isValid()) dialog_seen_.start();
    return dialog_seen_.elapsed() >= SETTLE_MS;
  }

  void close_open_dialog() {
    closing_ = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (closing_) closing_->reject();
  }

  void run(const QString& command) {
    MainWindow& w = window_;
    const auto click = [](QAbstractButton* button) { return [button] { button->click(); }; };
    const auto idle = [this] { return output_idle(); };
    const auto shown = [this] { return dialog_shown(); };
    if (command == "power_off" || command == "power_on") {
      if (w.power_btn->isChecked() == (command == "power_on")) return answer(command + " failed");
      return measure({command, click(w.power_btn), idle});
    }
    const std::pair<const char*, QToolButton*> modes[] = {
        {"mode_screen", w.rb_screen}, {"mode_music", w.rb_music}, {"mode_palette", w.rb_palette}, {"mode_scene", w.rb_scene}};
    for (const auto& [name, button] : modes)
      if (command == name) return measure({command, click(button), idle});
    if (command == "settings") return measure({command, click(w.btn_settings), shown, true});
    if (command == "audio_settings") return measure({command, click(w.btn_audio_settings), shown, true});
    if (command == "settings_open") return measure({command, click(w.btn_settings), shown});
    if (command == "audio_settings_open") return measure({command, click(w.btn_audio_settings), shown});
    if (command == "language_check_open")  // its verdict box over whatever dialog is open, left open
      return measure({command, [&w] { w._run_i18n_self_check(); }, shown});
    if (command == "scan")
      return measure({command, click(w.btn_scan_pc), [this, idle] { return !window_._pc_scan_busy && idle(); }});
    if (command == "auto_diag")  // settles once the run has ended and its box is up
      return measure({command, click(w.btn_auto_diag),
                      [this, shown] { return !window_._auto_diag_running && shown(); }, true, DIAGNOSIS_GIVE_UP_MS});
    // Check Env and Repair Env as their buttons run them; each settles once its run, and the one it
    // waited for, has ended.
    const auto environment_idle = [&w] { return !w._env_check->busy(); };
    if (command == "env_check")
      return measure({command, [&w] { w._check_environment(); }, environment_idle, false, ENVIRONMENT_GIVE_UP_MS});
    if (command == "env_repair")
      return measure({command, [&w] { w._repair_environment(); }, environment_idle, false, ENVIRONMENT_GIVE_UP_MS});
    if (command == "language_check")  // as the settings dialog's button runs it; its verdict box is closed
      return measure({command, [&w] { w._run_i18n_self_check(); }, shown, true});
    const auto no_pass_due = [&w] { return !w._adaptive_timer || !w._adaptive_timer->isActive(); };
    if (command == "settled")  // no geometry pass is due (the forced one after a show or a move has run)
      return measure({command, [] {}, no_pass_due});
    if (command == "exposed")  // the window is on the screen (its show has run) and no pass is due
      return measure({command, [] {}, [&w, no_pass_due] {
                        return w.windowHandle() && w.windowHandle()->isExposed() && no_pass_due();
                      }});
    if (command == "install_dialog")
      return measure({command, [&w] { w._open_controller_install_dialog(); }, shown});
    if (command == "install_count_up")  // the open install dialog's "+" of the top edge
      return measure({command, [] {
                        if (auto* dialog = qobject_cast<ControllerInstallDialog*>(QApplication::activeModalWidget()))
                          dialog->preview->h_plus_btn->click();
                      },
                      [] { return true; }});
    if (command == "close_dialog")
      return measure({command, [this] { close_open_dialog(); }, [this] { return !closing_ || !closing_->isVisible(); }});
    if (command == "heap") {  // every arena's, and the large blocks mapped on their own
      const struct mallinfo2 heap = ::mallinfo2();
      return answer(command + " in_use=" + QString::number(static_cast<qulonglong>(heap.uordblks + heap.hblkhd)));
    }
    if (command.startsWith("screenshot ")) {
      const QString file = command.mid(11);
      QScreen* screen = QGuiApplication::primaryScreen();
      return answer(command + (screen && screen->grabWindow(0).save(file, "PNG") ? " ok" : " failed"));
    }
    answer(command + " failed");
  }

  void measure(Action action) {
    if (action_) return answer(action.name + " failed");  // one at a time
    action_ = std::move(action);
    dialog_seen_.invalidate();
    largest_gap_ = 0;
    since_tick_.start();
    heartbeat_.start(HEARTBEAT_MS);
    since_start_.start();
    settle_.start();
    QTimer::singleShot(0, this, [start = action_->start] { start(); });
  }

  void check_settled() {
    if (!action_) return settle_.stop();
    const qint64 elapsed = since_start_.elapsed();
    const bool settled = elapsed >= SETTLE_MS && action_->settled();
    if (!settled && elapsed < action_->give_up_ms) return;
    settle_.stop();
    heartbeat_.stop();
    const Action done = std::move(*action_);
    action_.reset();
    answer(settled ? QStringLiteral("%1 gap_ms=%2 ms=%3").arg(done.name).arg(largest_gap_).arg(elapsed)
                   : done.name + " failed");
    if (done.close_dialog) close_open_dialog();
  }

  void answer(const QString& line) {
    QFile file(answers_);
    if (file.open(QIODevice::Append)) file.write((line + '\n').toUtf8());
  }

  MainWindow& window_;
  int read_fd_;
  int keep_fd_;
  QString answers_;
  QSocketNotifier notifier_;
  QByteArray pending_;
  std::optional<Action> action_;
  QTimer heartbeat_;
  QElapsedTimer since_tick_;
  qint64 largest_gap_ = 0;
  QTimer settle_;
  QElapsedTimer since_start_;
  QElapsedTimer dialog_seen_;
  QPointer<QDialog> closing_;  // the dialog close_dialog closes
};

}  // namespace

bool start_gui_probe(const QString& fifo, MainWindow& window) {
  const QByteArray path = fifo.toLocal8Bit();
  const int read_fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (read_fd < 0) return false;
  // A writer of the probe's own keeps the FIFO from reporting an end while the benchmark has it closed.
  const int keep_fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (keep_fd < 0) {
    ::close(read_fd);
    return false;
  }
  new GuiProbe(read_fd, keep_fd, fifo + ".out", window);
  return true;
}

}  // namespace brilvane
