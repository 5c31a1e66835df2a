#pragma once
// A test hook of the real program's window for the real-window benchmark and the whole-program
// tests: it runs what a user does (switching the output off and on, choosing a mode, opening the
// settings or the audio settings, a device scan, a Language Check, opening the controller install
// dialog) on the window's own GUI thread and measures the event loop's largest gap meanwhile, with
// a heartbeat timer that ticks only while an action is measured (between actions the probe costs
// nothing). Commands come as lines through a FIFO, read on the GUI thread as they arrive; each is
// answered with one line appended to "<fifo>.out":
//   power_off | power_on | mode_<screen|music|palette|scene> | settings | audio_settings | scan |
//   language_check (the settings dialog's Language Check; its verdict box is closed once shown) |
//   settled (settles once no geometry pass of the window is due) | exposed (settles once the
//   window is exposed on the screen, its show handled, and no geometry pass is due) |
//   install_dialog | settings_open | audio_settings_open (opens that dialog and leaves it open) |
//   language_check_open (the Language Check, its verdict box over the dialog open, left open) |
//   close_dialog (closes the open dialog, and settles once it is gone) | auto_diag (Auto
//   Diagnose: settles once the run has ended and its box is up, which it then closes; given up
//   after 180 s) | env_check | env_repair (Check Env and Repair Env as their buttons run them:
//   each settles once its run has ended, and the other's it waited for; a box the check shows
//   afterwards is left open; given up after 120 s)
//       -> "<command> gap_ms=<largest gap> ms=<how long until the action settled>"
//   screenshot <file> (the whole screen as a PNG file) -> "<command> ok"
//   heap (the bytes the program's memory allocator holds in use now) -> "heap in_use=<bytes>"
// An unknown command, or an action that does not settle within 30 s (or its own time above), is
// answered "<command> failed".
#include <QString>

namespace brilvane {

class MainWindow;

// Starts the probe on `fifo` (which must exist) for `window`, as a child of the window, so it ends
// with it. GUI thread. False (and nothing started) when the FIFO cannot be opened.
bool start_gui_probe(const QString& fifo, MainWindow& window);

}  // namespace brilvane
