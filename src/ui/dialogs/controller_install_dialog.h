#pragma once
// The controller install dialog: where the user tells the monitor strip's controller how its strip
// is mounted (three or four edges, the install position, the LEDs per horizontal and per vertical
// edge). While it is open the controller is held in install mode and its strip breathes the test
// pattern; the preview and the position icons breathe in step. Every change of the layout is
// written to the controller by itself, 450 ms after the last change, one write at a time, and a
// layout equal to the one last written or loaded is never written again. There is no save button.
//
// A layout write to a controller that does not answer takes seconds, so writes run off the GUI
// thread (the status line shows a busy bar meanwhile) in the order they were asked for; the window
// stays live. Closing the dialog by any way (the title bar, Escape, reject) runs the close steps:
// the animation stops, a count typed but not yet entered is taken, the running write is waited for
// and the last layout written, the controller leaves install mode, and only then does the dialog
// end. A failed last write is reported in a message box before the dialog ends.
//
// Kept by the window that opens it and set afresh at each opening (reopen), since a dialog made and
// dropped at every opening leaves Qt's style caches holding a little of it for good (see
// kept_dialog.h); run modally. GUI thread only; the layout writes' outcomes come back queued. No
// exception leaves a slot, timer or event handler.
#include <QDialog>
#include <QPointer>
#include <map>
#include <memory>
#include <optional>

#include "app/controller/app_controller.h"
#include "app/controller/clock.h"
#include "ui/dialogs/install_layout.h"
#include "ui/modes/serial_worker.h"
#include "ui/text/text_table.h"

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace brilvane {

class InstallPreviewWidget;
class PositionIconView;

inline constexpr int INSTALL_TICK_MS = 25;
inline constexpr int INSTALL_AUTO_SAVE_MS = 450;
// The animation and the test frames pause this long after the window last moved.
inline constexpr double INSTALL_MOVE_PAUSE_S = 0.18;

class ControllerInstallDialog : public QDialog {
  Q_OBJECT

 public:
  // Builds the whole dialog and applies the controller's information (nothing is written), but does
  // not show it. `text` absent or empty: the en-US texts. `clock` absent: the steady clock (it
  // times the dialog's own animation and the pause after a move).
  ControllerInstallDialog(AppController& controller, QWidget* parent = nullptr, const TextTable* text = nullptr,
                          std::shared_ptr<Clock> clock = nullptr);
  ~ControllerInstallDialog() override;

  // Sets the dialog up for another opening as a new one would be: `info` (the controller's
  // information) shown, nothing written, the size fitted to the parent's screen, the rows scrolled
  // to the top, no focus of the last opening, the animation restarted and install mode entered on
  // the first turn of its event loop. Only between openings, once the close steps have ended.
  void reopen(const Json& info);

  AppController& controller;
  const TextTable& _t;  // the language it was built in

  QScrollArea* content_scroll = nullptr;  // holds every row; scrolls only on a screen too short for them
  QLabel* title_label = nullptr;
  QLabel* version_label = nullptr;
  InstallPreviewWidget* preview = nullptr;
  QLabel* direction_label = nullptr;
  QFrame* position_frame = nullptr;
  QStackedWidget* position_stack = nullptr;  // page 0 four edges, page 1 three edges
  QLabel* status_label = nullptr;
  QProgressBar* busy_indicator = nullptr;    // shown while a layout write runs
  std::map<int, QToolButton*> _edge_buttons;      // by edge count, 3 and 4
  std::map<int, QToolButton*> _position_buttons;  // by position value, 0-9
  std::map<int, PositionIconView*> _position_icon_views;  // by position value, each over its button's icon
  std::map<int, QWidget*> _position_pages;        // by edge count
  std::map<int, QGridLayout*> _position_grids;    // by edge count

  // --- controller information and install mode ---
  // Shows a controller record: version, counts, whether the layout may be edited, edge count and
  // position; the layout shown then counts as saved. Throws when a value is no integer.
  void _load_info(const Json& info);
  // Takes the strip over; a failure shows in the status line and leaves the dialog not entered.
  void _enter_install_mode();
  // One animation step: preview and icons at the breathing phase, and a test frame while the
  // output loop is stopped (none while a layout write runs).
  void _tick();

  // --- layout auto-save ---
  InstallLayout _current_layout_tuple() const;
  void _schedule_auto_save();
  void _save();

  // --- edge count and install position ---
  void _set_edge(int64_t edge);
  void _set_position(int64_t position);
  void _rebuild_position_buttons();
  void _refresh_position_icons(std::optional<double> phase = std::nullopt);

  // --- state, read by tests ---
  bool entered() const { return _entered; }
  int edge_count() const { return _edge_count; }
  int install_position() const { return _install_position; }
  double icon_phase() const { return _icon_phase; }
  bool save_in_progress() const { return write_.busy(); }
  bool save_pending() const { return _save_pending; }
  const std::optional<InstallLayout>& last_saved_layout() const { return _last_saved_layout; }
  const Json& info() const { return _info; }
  bool auto_save_scheduled() const;
  bool animating() const;
  // True once the close steps have finished and the dialog has ended.
  bool closed() const { return _closed; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  // The dialog paints opaquely: every pass fills its whole background itself.
  void paintEvent(QPaintEvent* event) override;
  // Every ending (accept, reject, Escape) passes here: it runs the close steps first.
  void done(int result) override;
  // A wheel turned over an LED count that does not have the focus scrolls the dialog instead of
  // changing the count (and writing it to the controller).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString text(const char* key, const char* fallback) const;
  void _build_ui();
  void _build_position_pages();
  // What every opening does: shows `info`, starts the animation and asks for install mode.
  void begin_opening(const Json& info);
  // Opens at the rows' preferred size, at least 860 x 860, or as high as the screen allows (the
  // rows then scroll, with the outer spacing tightened first).
  void fit_to_screen();
  void widen_edge_buttons();
  void set_busy(bool busy);
  void start_write(const InstallLayout& layout);
  // What a layout write gave: the controller's info, or the failure's message.
  struct WriteOutcome {
    std::optional<Json> result;
    QString error;
  };
  void on_write_finished(const InstallLayout& written, const WriteOutcome& outcome, bool final_write);
  void show_write_failure(const QString& message);
  // The close steps: begin once, continue after each write, finish when nothing is left to write.
  void begin_close(int result);
  void continue_close();
  void finish_close();

  const std::shared_ptr<Clock> clock_;
  QVBoxLayout* root_layout_ = nullptr;  // the rows, which fit_to_screen spaces
  QHBoxLayout* mode_row_ = nullptr;
  bool _entered = false;
  int _edge_count = 3;
  int _install_position = 8;
  bool _loading_info = false;
  bool _save_pending = false;
  double _move_pause_until = 0.0;
  double _icon_phase = 0.0;
  std::optional<InstallLayout> _last_saved_layout;
  Json _info;
  double _anim_t0 = 0.0;
  QTimer* _timer = nullptr;
  QTimer* _auto_save_timer = nullptr;

  bool closing_ = false;
  bool _closed = false;
  int close_result_ = QDialog::Rejected;
  bool final_write_started_ = false;
  // Declared last: destroyed first, so a running write is waited for while the dialog still stands.
  // One write at a time; busy from a write's start until its outcome has been handled.
  SerialWorker write_;
};

// What the install gear of the main window does: when the strip's controller is not connected, a
// warning over `parent` and false; otherwise the dialog, run modally to its end, and true (the
// caller then refreshes its device cards). The dialog is the one `kept` holds, set afresh, where
// it belongs to `parent` and `text`; otherwise a new one, which `kept` then holds (see
// dialog_for_opening).
bool run_controller_install_dialog(AppController& controller, const TextTable& text, QWidget* parent,
                                   QPointer<ControllerInstallDialog>& kept);

}  // namespace brilvane
