#pragma once
// The debug console: a floating tool window beside the main window that shows the debug lines
// live. It is on or off as a whole; while on, the panel is shown beside the window while the
// window is (hidden with it, also while it is minimised, and back in its normal state at every
// restore), refreshed with every new debug line and placed again whenever the main window moves,
// is resized, shown or changes state.
// The panel and its text view are built with the window's pages; this class only drives them.
// GUI thread only.
#include <QMargins>
#include <QRect>
#include <QStringList>
#include <functional>

#include "ui/text/text_table.h"

class QAbstractButton;
class QDialog;
class QTextEdit;
class QWidget;

namespace brilvane {

inline constexpr int DEBUG_PANEL_MIN_WIDTH = 720;
inline constexpr int DEBUG_PANEL_MAX_WIDTH = 1200;
inline constexpr int DEBUG_PANEL_MIN_HEIGHT = 180;
inline constexpr int DEBUG_PANEL_DEFAULT_HEIGHT = 220;

// Where the panel goes, in global pixels: its client area, placed so that its whole frame (the
// client grown by `panel_frame`, the window manager's title bar and borders) lies where said. The
// width is 0.64 of the main window's width (720 to 1200); the height at least 180 (the current
// height, else the size hint's, else 220). The first place whose frame lies inside the work area
// `avail` wins: right of the window, left of it (bottoms aligned), below it (centred), over its
// lower right corner above the status bar `status_bar` (global); when none fits, at the window's
// left edge pushed into the work area, as low as the status bar leaves room for. The status bar's
// buttons stay uncovered whenever the work area has room above them.
QRect debug_panel_geometry(const QRect& main_frame, int main_width, const QRect& avail, int panel_height,
                           int hint_height, const QRect& status_bar, const QMargins& panel_frame = {});

class DebugConsole {
 public:
  // The widgets; each may be null until the window has built it (the console then skips it).
  struct Widgets {
    QWidget* window = nullptr;
    QDialog* panel = nullptr;
    QTextEdit* text = nullptr;
    QAbstractButton* toggle = nullptr;  // captions "debug_show" / "debug_hide"
    QWidget* status_bar = nullptr;
  };
  struct Host {
    // After every change of the state: the window stores the setting and switches trace
    // streaming to match.
    std::function<void(bool on)> state_changed;
    std::function<const TextTable&()> active_text;
    std::function<QStringList()> debug_lines;
  };

  DebugConsole(Host host, bool initially_on) : host_(std::move(host)), on_(initially_on) {}

  void set_widgets(const Widgets& widgets) { widgets_ = widgets; }
  bool on() const { return on_; }

  // Switches the console: on refills the panel from the debug lines and lays it out; off hides
  // it. Then the state-changed callback and the toggle's caption.
  void set_visible(bool visible);
  void toggle() { set_visible(!on_); }
  // The panel's `finished` signal (closed by its close button, Escape, or the window's close).
  void on_panel_closed(int result);
  // Places the panel; while on, also shows, raises and activates it. While the window is hidden
  // or minimised the panel is hidden instead.
  void layout();
  // The debug lines changed: while on, the panel shows them all, scrolled to the newest.
  void refresh();

 private:
  void show_lines();

  Host host_;
  bool on_;
  Widgets widgets_;
};

}  // namespace brilvane
