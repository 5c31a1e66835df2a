#pragma once
// Offscreen rendering, pixel probes and synthetic mouse and key input for the painted-widget tests.
// Probes compare colours with a small tolerance (antialiasing and alpha blending round), never
// text pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "ui/application_child.h"

namespace brilvane::test {

// Runs `body` (a callable without arguments that may use EXPECT_*) with its own offscreen
// application and returns the exit code of a child that ran it: 0, or 1 after writing each failure
// to the standard error stream (which the parent shows when the child fails).
template <typename Body>
int run_widget_child(const Body& body, std::string platform = "offscreen") {
  return with_offscreen_application([&](QApplication&) {
    body();
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i) {
      const ::testing::TestPartResult& part = result->GetTestPartResult(i);
      if (part.failed())
        std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                     part.message());
    }
    return ::testing::Test::HasFailure() ? 1 : 0;
  }, std::move(platform));
}

// Runs the callable in a death-test child (each child needs its own application object).
#define BRILVANE_WIDGET_TEST(...)                                                                  \
  do {                                                                                            \
    if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application";   \
    const auto widget_test_body = __VA_ARGS__;                                                    \
    EXPECT_EXIT(std::exit(::brilvane::test::run_widget_child(widget_test_body)),                 \
                ::testing::ExitedWithCode(0), "");                                                \
  } while (false)

inline const QColor PROBE_BACKGROUND(0, 0, 0);

// Collects the paint events of the widgets it watches: how many, and the region they covered.
class PaintRecorder : public QObject {
 public:
  PaintRecorder() = default;
  explicit PaintRecorder(QWidget& widget) { watch(widget); }
  void watch(QWidget& widget) { widget.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++count;
      painted |= static_cast<QPaintEvent*>(event)->region();
    }
    return false;
  }
  void forget() {
    count = 0;
    painted = QRegion();
  }

  int count = 0;
  QRegion painted;
};

// The widget at its current size painted over an opaque background; the widget's own window
// background is left out, so what shows through is `background`.
inline QImage render_widget(QWidget& widget, const QColor& background = PROBE_BACKGROUND) {
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(background);
  widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

// `above` painted over the opaque colour `below` (source-over).
inline QColor over(const QColor& below, const QColor& above) {
  const double a = above.alphaF();
  const auto mix = [a](int low, int high) { return static_cast<int>(high * a + low * (1.0 - a) + 0.5); };
  return QColor(mix(below.red(), above.red()), mix(below.green(), above.green()), mix(below.blue(), above.blue()));
}

inline ::testing::AssertionResult pixel_near(const QImage& image, int x, int y, const QColor& expected,
                                             int tolerance = 3) {
  const QColor seen = image.pixelColor(x, y);
  const int worst = std::max({std::abs(seen.red() - expected.red()), std::abs(seen.green() - expected.green()),
                              std::abs(seen.blue() - expected.blue())});
  if (worst <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << seen.red() << ", "
                                       << seen.green() << ", " << seen.blue() << "), expected (" << expected.red()
                                       << ", " << expected.green() << ", " << expected.blue() << ")";
}

// Delivers a mouse event to `widget` as the application would (unaccepted presses travel on to
// the parents).
inline void send_mouse(QWidget& widget, QEvent::Type type, QPointF pos, Qt::MouseButton button,
                       Qt::MouseButtons buttons) {
  QMouseEvent event(type, pos, widget.mapToGlobal(pos), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

// Presses and releases `key` on `widget`, carrying `text` as a keyboard would.
inline void send_key(QWidget& widget, int key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(&widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(&widget, &release);
}

// Types the decimal digits of `digits` into `widget`, one key each.
inline void type_digits(QWidget& widget, const QString& digits) {
  for (const QChar digit : digits) send_key(widget, Qt::Key_0 + digit.digitValue(), QString(digit));
}

}  // namespace brilvane::test
