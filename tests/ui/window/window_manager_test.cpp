// The main window under a real window manager (icewm on a private Xvfb, with a task bar along the
// bottom and a system tray), driven the way a user drives it, through xdotool: the window and its
// dialogs, title bars included, fit the work area above the task bar on a large and on a small
// screen, iconifying it stops its timers, a box over a dialog keeps the keyboard after a click on
// the dialog, every box's OK button shows one icon (so boxes shown again and again add nothing to
// the pixmap cache), and a user's close sends it to the tray while the output goes on, until the
// tray's exit shuts it down.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <xcb/xcb.h>

#include "support/closed_loopback_port.h"
#include "support/key_values.h"
#include "support/required_service.h"
#include "support/window_manager_desktop.h"
#include "support/x11_client.h"
#include "ui/dialogs/controller_install_dialog.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/settings_preferences.h"
#include "ui/text/window_texts.h"
#include "ui/child_checks.h"
#include "ui/dialogs/window_modal.h"
#include "ui/startup/tray_icon.h"
#include "ui/support/feedback_tab.h"
#include "ui/support/support_prompts.h"
#include "ui/window/adaptive_geometry.h"
#include "ui/window/window_fixture.h"

extern char** environ;

namespace brilvane {
namespace {

constexpr const char* XDOTOOL = "/usr/bin/xdotool";

struct ToolRun {
  int exit_code = -1;
  std::string out;
};

// Runs xdotool with `arguments` on the application's display while the event loop goes on (the
// window must answer the window manager meanwhile); at most 20 s.
ToolRun xdotool(const std::vector<std::string>& arguments) {
  int out_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::vector<std::string> words{XDOTOOL};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, XDOTOOL, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ToolRun run;
  if (spawned != 0) {
    ::close(out_pipe[0]);
    return run;
  }
  int status = 0;
  bool ended = false;
  test::process_until(20000, [&] {
    pollfd readable{out_pipe[0], POLLIN, 0};
    while (::poll(&readable, 1, 0) > 0) {
      char buffer[256];
      const ssize_t got = ::read(out_pipe[0], buffer, sizeof buffer);
      if (got <= 0) break;
      run.out.append(buffer, static_cast<size_t>(got));
    }
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    return ended;
  });
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  // What the tool wrote between the last look and its end is still in the pipe.
  char buffer[256];
  ssize_t got = 0;
  while ((got = ::read(out_pipe[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(got));
  ::close(out_pipe[0]);
  if (ended && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

std::string window_id(QWidget& window) { return std::to_string(window.winId()); }

// The client window's geometry as the X server has it ("X", "Y", "WIDTH", "HEIGHT").
QRect x_geometry(QWidget& window) {
  const ToolRun run = xdotool({"getwindowgeometry", "--shell", window_id(window)});
  std::map<std::string, std::string> values = test::key_values(run.out);
  const auto value = [&](const char* key) { return std::atoi(values[key].c_str()); };
  return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

// The window is mapped, framed by the window manager, and Qt knows its frame.
bool managed(QWidget& window) { return window.isVisible() && window.frameGeometry() != window.geometry(); }

// The window's whole frame as the X server and the window manager have it: the client area in root
// coordinates grown by the decorations the window manager announces (_NET_FRAME_EXTENTS).
QRect x_frame(QWidget& window) {
  const testing::X11Client x(qgetenv("DISPLAY").toStdString());
  const std::vector<int> client = x.root_geometry(static_cast<xcb_window_t>(window.winId()));
  const std::vector<uint32_t> extents = x.cardinals(static_cast<xcb_window_t>(window.winId()), "_NET_FRAME_EXTENTS");
  if (client.size() != 4 || extents.size() != 4) return {};
  return QRect(client[0], client[1], client[2], client[3])
      .marginsAdded(QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]), static_cast<int>(extents[1]),
                             static_cast<int>(extents[3])));
}

// The frame lies in the work area and the window manager has said how large its decorations are.
bool frame_inside(QWidget& window, const QRect& work_area) {
  const QRect frame = x_frame(window);
  return frame.isValid() && frame.height() > window.height() && work_area.contains(frame);
}

// Runs `body` in a child process whose application runs on `desktop` through the xcb platform.
template <typename Body>
int on_desktop(const std::string& display, Body body) {
  ::setenv("DISPLAY", display.c_str(), 1);
  int argc = 3;
  char name[] = "test_ui", flag[] = "-platform", platform[] = "xcb";
  char* argv[] = {name, flag, platform, nullptr};
  QApplication app(argc, argv);
  return body(app);
}

class WindowManager : public ::testing::Test {
 protected:
  void SetUp() override { start(1920, 1080); }
  void start(int width, int height) {
    if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application";
    BRILVANE_NEEDS_SERVICE(!std::filesystem::exists(XDOTOOL), "xdotool is not installed");
    desktop_ = std::make_unique<testing::WindowManagerDesktop>(width, height);
    BRILVANE_NEEDS_SERVICE(!desktop_->unavailable().empty(), desktop_->unavailable());
  }
  const std::string& display() const { return desktop_->display(); }

 private:
  std::unique_ptr<testing::WindowManagerDesktop> desktop_;
};

// The same on a screen of the size given.
class WindowManagerScreen : public WindowManager, public ::testing::WithParamInterface<QSize> {
 protected:
  void SetUp() override { start(GetParam().width(), GetParam().height()); }
};

INSTANTIATE_TEST_SUITE_P(Screens, WindowManagerScreen, ::testing::Values(QSize(1920, 1080), QSize(1366, 768)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// The dialog shows with its whole frame in the work area, centred across the main window.
void check_dialog_placed(test::ChildChecks& check, MainWindow& m, QDialog& dialog, const QRect& work_area,
                         const char* what) {
  dialog.show();
  test::process_until(10000, [&] { return managed(dialog) && frame_inside(dialog, work_area); });
  test::process_for(300);
  const QRect frame = x_frame(dialog);
  check(frame_inside(dialog, work_area), (std::string(what) + ": the frame, title bar included, lies in the work area").c_str());
  check(std::abs(frame.center().x() - x_frame(m).center().x()) <= 2,
        (std::string(what) + ": centred across the window").c_str());
  dialog.close();
}

TEST_P(WindowManagerScreen, TheWindowAndItsDialogsFitTheWorkAreaAboveTheTaskBar) {
  EXPECT_EXIT(std::exit(on_desktop(display(), [](QApplication&) {
                test::ChildChecks check;
                test::TestWindow w;
                MainWindow& m = *w;
                m.show();
                test::process_until(10000, [&m] { return managed(m); });
                if (!check(managed(m), "the window manager framed the window")) return check.failures();
                const QRect screen = m.screen()->geometry();
                const QRect work_area = m.screen()->availableGeometry();
                check(work_area.height() < screen.height() && work_area.top() == screen.top(),
                      "the task bar takes the bottom of the screen");
                // As first shown: the whole frame, title bar included, on the screen above the task bar.
                test::process_until(10000, [&] { return frame_inside(m, work_area); });
                check(frame_inside(m, work_area), "first shown: the frame lies in the work area");

                const TextTable& t = m._active_text();
                SettingsDialog settings(&m, t,
                                        settings_dialog_record(m._settings_preferences(), _background_theme_options(t)),
                                        m._machine_id, {});
                check_dialog_placed(check, m, settings, work_area, "settings");
                ControllerInstallDialog install(w.controller(), &m, &t);
                check_dialog_placed(check, m, install, work_area, "install");
                // Dragged down behind the task bar (xdotool moves the window as a user's drag does);
                // the window goes there first, then comes back.
                check(xdotool({"windowmove", window_id(m), "300", std::to_string(screen.height() - 200)}).exit_code == 0,
                      "xdotool moved the window");
                test::process_until(5000, [&] { return !work_area.contains(m.frameGeometry()); });
                test::process_until(10000, [&] { return work_area.contains(m.frameGeometry()); });
                const AdaptiveGeometry g = adaptive_geometry(work_area, m.frameGeometry().height(),
                                                             frame_decorations(m.frameGeometry(), m.geometry()));
                check(m._adaptive_tier == g.tier && m.size() == g.target, "the tier's target size");
                check(work_area.contains(m.frameGeometry()), "the frame lies inside the work area");
                // A loaded machine (the test script runs many X tests at once) can take seconds.
                test::process_until(15000, [&] { return frame_inside(m, work_area); });
                check(frame_inside(m, work_area), "the X server has the frame inside the work area");
                // The X server takes the window manager's last move a moment after Qt has heard of it.
                const auto above_task_bar = [&] {
                  const QRect client = x_geometry(m);
                  return client.size() == g.target && client.bottom() <= work_area.bottom() &&
                         client.top() >= work_area.top();
                };
                test::process_until(15000, above_task_bar);
                check(above_task_bar(), "the X server has the window above the task bar");
                test::process_for(500);
                check(work_area.contains(m.frameGeometry()), "and it stays there");
                return check.failures();
              })),
              ::testing::ExitedWithCode(0), "");
}

// The debug console, framed by the window manager, leaves every button of the status bar free.
TEST_P(WindowManagerScreen, TheDebugConsoleLeavesTheStatusBarButtonsFree) {
  EXPECT_EXIT(std::exit(on_desktop(display(), [](QApplication&) {
                test::ChildChecks check;
                test::TestWindow w;
                MainWindow& m = *w;
                m.show();
                test::process_until(10000, [&m] { return managed(m); });
                m._set_debug_panel_visible(true);
                test::process_until(10000, [&m] { return managed(*m.debug_panel); });
                test::process_for(500);  // the window manager's last moves of both windows
                const QRect panel = x_frame(*m.debug_panel);
                check(panel.isValid(), "the panel is framed");
                for (QPushButton* button : m.status_bar->findChildren<QPushButton*>()) {
                  const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
                  check(!panel.intersects(place), button->text().toStdString() + " stays free");
                }
                return check.failures();
              })),
              ::testing::ExitedWithCode(0), "");
}

TEST_F(WindowManager, IconifyingStopsTheTimersAndRestoringStartsThem) {
  EXPECT_EXIT(std::exit(on_desktop(display(), [](QApplication&) {
                test::ChildChecks check;
                test::TestWindow w;
                MainWindow& m = *w;
                m.show();
                test::process_until(10000, [&m] { return managed(m) && m._status_timer->isActive(); });
                check(m._status_timer->isActive() && m._scene_timer->isActive(), "running while shown");
                check(xdotool({"windowminimize", "--sync", window_id(m)}).exit_code == 0, "xdotool iconified");
                test::process_until(10000, [&m] { return !m._status_timer->isActive(); });
                check(m.isMinimized() && !m._status_timer->isActive() && !m._scene_timer->isActive(),
                      "iconified: stopped");
                check(m._stream_drain_timer->isActive(), "the queue is still drained");
                check(xdotool({"windowactivate", "--sync", window_id(m)}).exit_code == 0, "xdotool restored");
                test::process_until(10000, [&m] { return m._status_timer->isActive(); });
                check(!m.isMinimized() && m._status_timer->isActive() && m._scene_timer->isActive(),
                      "restored: running again");
                return check.failures();
              })),
              ::testing::ExitedWithCode(0), "");
}

// On the desktop the buttons of a box carry icons, and Qt's pixmap cache keeps the picture of every
// icon a button has painted, keyed by that icon: a box that made its OK button a new icon would add
// to the cache at every showing. The OK button of every Language Check's verdict box and of every
// information box shows one icon, whose pictures the next box finds again.
TEST_F(WindowManager, EveryBoxsOkButtonShowsTheSameIcon) {
  EXPECT_EXIT(std::exit(on_desktop(display(), [](QApplication&) {
                test::ChildChecks check;
                // The boxes are the program's own; the environment check's notice would stand in their way.
                test::TestWindow w({.env = {{"QUORVALE_ENV_CHECK_DELAY_MS", "600000"}}, .desktop_boxes = true});
                MainWindow& m = *w;
                m.show();
                test::process_until(10000, [&m] { return managed(m); });
                std::vector<qint64> icons;  // the cache key of each box's OK button icon, in order
                QTimer closer;
                QObject::connect(&closer, &QTimer::timeout, [&] {
                  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                  if (box == nullptr || !box->isVisible()) return;
                  const QAbstractButton* ok = box->button(QMessageBox::Ok);
                  icons.push_back(ok == nullptr || ok->icon().isNull() ? 0 : ok->icon().cacheKey());
                  box->reject();
                });
                closer.start(5);
                for (int round = 0; round < 2; ++round) {
                  m._run_i18n_self_check();
                  window_modal_box(&m, QMessageBox::Information, "Check", "Nothing to report");
                }
                check(icons.size() == 4, "every box came");
                check(icons.size() == 4 && icons[0] != 0, "the OK button has an icon on this desktop");
                check(icons.size() == 4 && icons[1] == icons[0] && icons[2] == icons[0] && icons[3] == icons[0],
                      "every box's OK button shows the icon of the first");
                return check.failures();
              })),
              ::testing::ExitedWithCode(0), "");
}

// Runs `body` with the next message box that becomes the active modal window, inside that box's
// own event loop, once the window manager has framed it.
class NextBox {
 public:
  explicit NextBox(std::function<void(QMessageBox&)> body) : body_(std::move(body)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !managed(*box)) return;
      poll_.stop();
      body_(*box);
      done_ = true;
    });
    poll_.start(20);
  }
  bool done() const { return done_; }

 private:
  std::function<void(QMessageBox&)> body_;
  QTimer poll_;
  bool done_ = false;
};

// A point of `dialog` that `box` leaves free: a corner of the dialog's client area as the X server
// has it (Qt may not have heard of the window manager's last move yet), a few pixels in.
std::optional<QPoint> free_point(QWidget& dialog, QWidget& box) {
  const testing::X11Client x(qgetenv("DISPLAY").toStdString());
  const std::vector<int> area = x.root_geometry(static_cast<xcb_window_t>(dialog.winId()));
  if (area.size() != 4) return std::nullopt;
  const QRect client(area[0], area[1], area[2], area[3]);
  const QRect covered = x_frame(box);
  for (const QPoint& corner : {client.bottomLeft() + QPoint(6, -6), client.bottomRight() + QPoint(-6, -6),
                               client.topLeft() + QPoint(6, 6), client.topRight() + QPoint(-6, 6)})
    if (!covered.contains(corner)) return corner;
  return std::nullopt;
}

// Where `window`'s frame stands among the top-level windows, the lowest being 0; -1 when not there.
int stacking_place(const testing::X11Client& x, QWidget& window) {
  const std::vector<xcb_window_t> order = x.stacking();
  const auto found = std::find(order.begin(), order.end(), x.top_level(static_cast<xcb_window_t>(window.winId())));
  return found == order.end() ? -1 : static_cast<int>(found - order.begin());
}

// A point of `dialog`'s title bar that `box` leaves free, away from the buttons at either end, as
// the X server and the window manager have the frame.
std::optional<QPoint> free_title_point(QWidget& dialog, QWidget& box) {
  const testing::X11Client x(qgetenv("DISPLAY").toStdString());
  const std::vector<int> area = x.root_geometry(static_cast<xcb_window_t>(dialog.winId()));
  const std::vector<uint32_t> extents = x.cardinals(static_cast<xcb_window_t>(dialog.winId()), "_NET_FRAME_EXTENTS");
  if (area.size() != 4 || extents.size() != 4 || extents[2] < 8) return std::nullopt;
  // The title lies above the client area, below the frame's top border.
  const int y = area[1] - static_cast<int>(extents[2]) / 2 + 2;
  const QRect covered = x_frame(box);
  for (const int quarter : {1, 3, 2}) {
    const QPoint point(area[0] + area[2] * quarter / 4, y);
    if (!covered.contains(point)) return point;
  }
  return std::nullopt;
}

// The Language Check, the update check, the chat and a ticket, each started from the settings
// dialog: the box stands over the dialog (the window manager knows it as the dialog's), stays over
// it after a click on the dialog's body or title bar, and the keyboard still reaches the box, the
// box itself never clicked: Escape, Return and Space close it. Once the boxes are closed the dialog
// answers the keyboard again.
TEST_P(WindowManagerScreen, ABoxOpenedFromTheSettingsStaysOverThem) {
  EXPECT_EXIT(std::exit(on_desktop(display(), [](QApplication& app) {
                test::ChildChecks check;
                // Without OpenRGB and PawnIO no environment notice of its own comes up meanwhile.
                test::TestWindow w(
                    {.variant = BuildVariant{"full", "Full", false, false, false}, .desktop_boxes = true});
                MainWindow& m = *w;
                m.show();
                test::process_until(10000, [&m] { return managed(m); });
                const testing::X11Client x(qgetenv("DISPLAY").toStdString());
                const testing::ClosedLoopbackPort nothing_listens;
                const std::string closed_manifest =
                    "https://127.0.0.1:" + std::to_string(nothing_listens.port()) + "/latest.json";
                bool answered = false;
                QTimer::singleShot(0, &app, [&] {
                  SettingsDialog* settings = nullptr;
                  test::process_until(10000, [&] {
                    settings = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
                    return settings != nullptr && managed(*settings);
                  });
                  if (!check(settings != nullptr, "the settings dialog is up")) return;
                  auto* feedback = settings->findChild<FeedbackTab*>();
                  const std::pair<std::string, std::function<void()>> openers[] = {
                      {"language check", [&] { settings->btn_check_i18n->click(); }},
                      {"update check",
                       [&] {
                         settings->edit_update_manifest->setText(QString::fromStdString(closed_manifest));
                         settings->btn_check_update->click();
                       }},
                      {"chat", [&] { feedback->btn_open_chat->click(); }},
                      {"ticket", [&] { feedback->btn_submit_feedback->click(); }},  // no issue described
                  };
                  const struct {
                    const char* spot;
                    std::optional<QPoint> (*point)(QWidget& dialog, QWidget& box);
                    const char* key;
                  } presses[] = {
                      {"body", free_point, "Escape"},
                      {"title bar", free_title_point, "Return"},
                      {"body", free_point, "space"},
                  };
                  for (const auto& [opener, open] : openers)
                    for (const auto& press : presses) {
                      const std::string name = opener + ", a click on the " + press.spot + ", " + press.key;
                      NextBox next([&](QMessageBox& box) {
                        check(x.window_property(static_cast<xcb_window_t>(box.winId()), "WM_TRANSIENT_FOR") ==
                                  static_cast<xcb_window_t>(settings->winId()),
                              name + ": the window manager knows the box as the dialog's");
                        const std::optional<QPoint> point = press.point(*settings, box);
                        if (!check(point.has_value(), name + ": the box leaves some of the dialog free")) {
                          box.done(QMessageBox::Ok);
                          return;
                        }
                        xdotool({"mousemove", std::to_string(point->x()), std::to_string(point->y()), "click", "1"});
                        check(x.window_manager_caught_up(10000), name + ": the window manager took the click");
                        check(stacking_place(x, box) > stacking_place(x, *settings),
                              name + ": after the click the box stays over the dialog");
                        // Typed into whatever window has the keyboard now.
                        xdotool({"key", press.key});
                        if (!check(test::process_until(10000, [&box] { return !box.isVisible(); }),
                                   name + ": the key closed the box"))
                          box.done(QMessageBox::Ok);
                      });
                      open();
                      check(test::process_until(30000, [&next] { return next.done(); }), name + ": a box came up");
                    }
                  xdotool({"windowactivate", "--sync", window_id(*settings), "key", "Escape"});
                  answered = test::process_until(10000, [settings] { return !settings->isVisible(); });
                  if (!answered) settings->reject();
                });
                m._open_settings_dialog();
                check(answered, "with the boxes closed, Escape closed the settings dialog");
                return check.failures();
              })),
              ::testing::ExitedWithCode(0), "");
}

QIcon tray_icon() {
  QPixmap picture(22, 22);
  picture.fill(QColor(40, 160, 255));
  return QIcon(picture);
}

TEST_F(WindowManager, AUserCloseGoesToTheTrayAndTheTraysExitShutsDown) {
  EXPECT_EXIT(std::exit(on_desktop(display(), [](QApplication& app) {
                test::ChildChecks check;
                test::TestWindow w({.steady_clock = true});
                MainWindow& m = *w;
                const std::unique_ptr<Tray> tray = _create_tray(app, m, tray_icon());
                if (!check(tray != nullptr && m._tray_mode_enabled, "the desktop offers a tray"))
                  return check.failures();
                m.show();
                test::process_until(10000, [&m] { return managed(m); });
                m.power_btn->setChecked(true);
                // Alt+F4 makes the window manager close the active window.
                check(xdotool({"windowactivate", "--sync", window_id(m), "key", "--clearmodifiers", "alt+F4"})
                              .exit_code == 0,
                      "xdotool typed Alt+F4");
                test::process_until(10000, [&m] { return !m.isVisible(); });
                check(!m.isVisible() && !m._status_timer->isActive(), "hidden to the tray");
                check(!m._support_logs->logs().empty() && m._support_logs->logs()[0].endsWith("Close action -> hidden to tray"), "logged");
                check(w.controller().running && w.count("shutdown: settings save") == 0, "the output goes on");
                check(xdotool({"search", "--onlyvisible", "--name", " build "}).out.empty(),
                      "no visible window on the desktop");

                QTimer::singleShot(0, tray->menu().act_exit, &QAction::trigger);
                QTimer::singleShot(20000, &app, [&app] { app.exit(3); });
                check(app.exec() == 0, "the tray's exit quit the application");
                check(!w.controller().running && w.count("shutdown: settings save") == 1, "shut down once");
                return check.failures();
              })),
              ::testing::ExitedWithCode(0), "");
}

// A right-click on the tray icon opens its menu while a dialog or box of the window waits for an
// answer: the settings, a start-up box (the hot-key warning), the support tools' boxes (the
// environment notice, the diagnosis report), the controller's absence box.
TEST_F(WindowManager, TheTraysMenuAnswersWhateverDialogOrBoxIsOpen) {
  EXPECT_EXIT(std::exit(on_desktop(display(), [](QApplication& app) {
                test::ChildChecks check;
                test::TestWindow w({.steady_clock = true});
                MainWindow& m = *w;
                const std::unique_ptr<Tray> tray = _create_tray(app, m, tray_icon());
                if (!check(tray != nullptr, "the desktop offers a tray")) return check.failures();
                m.show();
                // The icon sits in the task bar once the window manager has embedded it.
                const auto in_task_bar = [&] {
                  const QRect icon = tray->icon().geometry();
                  return !icon.isEmpty() && !m.screen()->availableGeometry().contains(icon.center());
                };
                test::process_until(10000, [&] { return managed(m) && in_task_bar(); });
                if (!check(in_task_bar(), "the tray icon is in the task bar")) return check.failures();
                const std::pair<const char*, std::function<void()>> openers[] = {
                    {"settings", [&m] { m._open_settings_dialog(); }},
                    {"hot-key warning", [&m] { m.warn_hotkey_failures({true, {}, {"Ctrl+Alt+1"}}); }},
                    {"environment notice", [&m] { desktop_prompts().information(&m, "Environment Check", "notice"); }},
                    {"diagnosis report",
                     [&m] { desktop_prompts().selectable_report(&m, "Diagnosis", "report", true); }},
                    {"question", [&m] { desktop_prompts().question(&m, "Update", "download?"); }},
                };
                for (const auto& [name, open] : openers) {
                  bool menu_opened = false;
                  // Runs inside the dialog's or box's own event loop.
                  QTimer::singleShot(0, &app, [&] {
                    QWidget* modal = nullptr;
                    test::process_until(10000, [&] {
                      modal = QApplication::activeModalWidget();
                      return modal != nullptr && managed(*modal);
                    });
                    // As a user, not within the instant the window manager is still placing it.
                    test::process_for(500);
                    const QPoint icon = tray->icon().geometry().center();
                    xdotool({"mousemove", "0", "0", "mousemove", std::to_string(icon.x()), std::to_string(icon.y()),
                             "click", "3"});
                    menu_opened = test::process_until(5000, [&] { return tray->menu().menu().isVisible(); });
                    xdotool({"key", "Escape"});
                    test::process_until(5000, [&] { return !tray->menu().menu().isVisible(); });
                    tray->menu().menu().hide();
                    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
                  });
                  open();
                  check(menu_opened, std::string(name) + ": the tray's menu opened");
                  check(QApplication::activeModalWidget() == nullptr, std::string(name) + ": closed again");
                }
                return check.failures();
              })),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brilvane
