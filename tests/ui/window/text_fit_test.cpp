// Every text of the real window fits where it stands, in each language and size tier: a label's
// text fits its contents rectangle (or it is elided on purpose, with the whole text as its
// tooltip), a button is at least as wide as its text needs, and neither sticks out of the panel it
// stands in. One case per language, each laying the window out on a screen of each tier and
// showing each mode page. The status bar reads whole in every state it can hold on the smallest
// screen, its scrolling log line giving up its room first.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolButton>
#include <functional>

#include "diag/run/auto_diag_timeout.h"
#include "engine/capture_backend_label.h"
#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/event_loop.h"
#include "ui/language_cases.h"
#include "ui/offscreen_screen.h"
#include "ui/text/captions.h"
#include "ui/text/language.h"
#include "ui/widgets/fit_text_label.h"
#include "ui/window/adaptive_geometry.h"
#include "ui/window/status_summary.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

// Screens that give the three tiers.
constexpr std::array<QSize, 3> TIER_SCREENS{QSize(2560, 1440), QSize(1920, 1080), QSize(1366, 768)};


QString plain(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  QTextDocument document;
  document.setHtml(text);
  return document.toPlainText();
}

bool elided_on_purpose(const QWidget& widget, const QString& shown, const QString& whole) {
  return shown != whole && shown.endsWith(QChar(0x2026)) && widget.toolTip() == whole;
}

// The part of the widget that its ancestors leave in view: a widget that sticks out of a narrower
// panel is cut there, however wide it is itself.
QRect in_view(const QWidget& widget) {
  QRect view = widget.rect();
  for (const QWidget* child = &widget; !child->isWindow() && child->parentWidget() != nullptr;
       child = child->parentWidget()) {
    const QWidget* parent = child->parentWidget();
    view &= QRect(widget.mapFrom(parent, QPoint(0, 0)), parent->size());
  }
  return view;
}

// The room a label has for its text: its contents less its margin, as far as its panels show it.
QRect text_room(const QLabel& label) {
  return label.contentsRect()
      .marginsRemoved(QMargins(label.margin(), label.margin(), label.margin(), label.margin()))
      .intersected(in_view(label));
}

std::string too_narrow(int needed, int has) {
  return needed > has ? "needs " + std::to_string(needed) + " px, has " + std::to_string(has) : "";
}

// Why the widget's text does not show whole, or "" when it does (or the widget shows no text).
std::string cut(QWidget& widget) {
  if (auto* fit = dynamic_cast<FitTextLabel*>(&widget)) {
    if (fit->fullText().isEmpty() || !fit->display_font()) return "";
    if (elided_on_purpose(*fit, fit->display_text(), fit->fullText())) return "";
    if (fit->display_text() != fit->fullText()) return "elided without its tooltip";
    // A fitted label may shrink to three quarters of its size; below that it elides instead.
    const int shown = fit->display_font()->pixelSize();
    if (shown * 4 < fit->base_pixel_size() * 3)
      return "shrunk to " + std::to_string(shown) + " px of " + std::to_string(fit->base_pixel_size());
    return "";
  }
  if (auto* label = qobject_cast<QLabel*>(&widget)) {
    const QString text = plain(label->text());
    if (text.trimmed().isEmpty()) return "";
    if (label->wordWrap()) {
      const int needed = label->heightForWidth(label->width());
      if (needed > label->height())
        return "wraps to " + std::to_string(needed) + " px in " + std::to_string(label->height());
      return in_view(*label).width() < label->width() ? "sticks out of its panel" : "";
    }
    if (elided_on_purpose(*label, text, label->toolTip())) return "";
    int needed = 0;
    for (const QString& line : text.split('\n')) needed = std::max(needed, label->fontMetrics().horizontalAdvance(line));
    return too_narrow(needed, text_room(*label).width());
  }
  if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
    if (button->text().trimmed().isEmpty()) return "";
    return too_narrow(button->sizeHint().width(), in_view(*button).width());
  }
  return "";
}

// The texts cut on the window as it stands, one line each.
std::vector<std::string> cut_texts(MainWindow& m, const std::string& where) {
  std::vector<std::string> found;
  for (QWidget* widget : m.findChildren<QWidget*>()) {
    if (widget == m.status_log || !widget->isVisibleTo(&m) || widget->window() != &m) continue;
    const std::string why = cut(*widget);
    if (why.empty()) continue;
    const QLabel* label = qobject_cast<QLabel*>(widget);
    const auto* button = qobject_cast<QAbstractButton*>(widget);
    const QString text = label ? label->text() : button ? button->text() : QString();
    found.push_back(where + " " + widget->metaObject()->className() + " '" + widget->objectName().toStdString() +
                    "' \"" + text.toStdString() + "\": " + why);
  }
  return found;
}

// How long a layout may take to settle on a machine whose every core is busy.
constexpr int SETTLE_LIMIT_MS = 15000;

// Shows the window and waits until it has fitted itself to the screen it stands on. The status
// bar's tick is stopped once it has shown a real state: it would write the output's state over
// the texts measured, and each new summary lays the bar out anew.
void show_fitted(MainWindow& m) {
  m.show();
  test::process_until(SETTLE_LIMIT_MS, [&m] {
    return m.size() == adaptive_geometry(m._current_available_geometry(), m.frameGeometry().height()).target;
  });
  m._status_timer->stop();
  m._refresh_status_bar();
}

// Reports the lines that `cuts` gives once the window's layout has settled: as soon as there are
// none, or when the limit has passed.
void check_settled(test::ChildChecks& check, const std::function<std::vector<std::string>()>& cuts) {
  std::vector<std::string> found;
  test::process_until(SETTLE_LIMIT_MS, [&] {
    found = cuts();
    return found.empty();
  });
  for (const std::string& line : found) check(false, line);
}

// Exit code: the number of texts cut on the window in `language`, on the offscreen screen the
// application has, over the four mode pages.
int count_cut_texts(const std::string& language, int tier) {
  test::ChildChecks check;
  test::TestWindow w({.settings = {{"language", language}}});
  MainWindow& m = *w;
  show_fitted(m);
  check(m._adaptive_tier == tier, "the screen gives tier " + std::to_string(tier));
  for (QToolButton* page : {m.rb_screen, m.rb_music, m.rb_palette, m.rb_scene}) {
    page->click();
    const std::string where = language + " tier " + std::to_string(tier) + " " + page->text().toStdString();
    check_settled(check, [&] { return cut_texts(m, where); });
  }
  return check.failures();
}

// The widest of `texts` in `metrics`.
QString widest(const QFontMetrics& metrics, const QStringList& texts) {
  QString found;
  for (const QString& text : texts)
    if (found.isNull() || metrics.horizontalAdvance(text) > metrics.horizontalAdvance(found)) found = text;
  return found;
}

// The widest summary `language` shows, over every state of each of its parts: the output running
// or stopped at the highest rate, each mode with control-all on, each capture source and back-end,
// HID on or off with counts, OpenRGB on, waiting or off.
QString widest_summary(const QFontMetrics& metrics, const TextTable& t, const std::string& language) {
  QStringList summaries;
  for (const bool running : {false, true})
    for (const char* mode : {"screen", "music", "palette", "scene"})
      for (const char* source : {"auto", "dxgi", "wgc", "gdi"})
        for (const char* backend : {"none", "dxcam", "mss-getimage", "mock"})
          for (const bool hid : {false, true})
            for (const int openrgb : {0, 1, 2}) {
              StatusSummaryInput input;
              input.fps = 30.0;
              input.running = running;
              input.mode_caption = "ALL-" + mode_label(mode, language);
              input.capture_source = source;
              input.capture_backend = capture_backend_label(backend);
              input.hid_on = hid;
              input.identified = input.filtered = input.failed = 8;
              input.openrgb_on = openrgb == 1;
              input.openrgb_waiting = openrgb == 2;
              summaries << status_summary_text(input, t);
            }
  return widest(metrics, summaries);
}

// Exit code: the number of states in which a text of the status bar is cut, on the smallest
// screen. Each tool button shows each of its captions (the diagnosis button its countdown too)
// beside the widest summary.
int count_cut_status_bar_states(const std::string& language) {
  test::ChildChecks check;
  test::TestWindow w({.settings = {{"language", language}}});
  MainWindow& m = *w;
  show_fitted(m);
  check(m._adaptive_tier == 2, "the screen gives tier 2");
  const TextTable& t = m._active_text();
  const QString summary = widest_summary(m.status_summary->fontMetrics(), t, m._resolved_language());
  const auto countdown = [&t](int seconds) {
    return fill_placeholders(t.text("auto_diag_countdown"), {{"seconds", QString::number(seconds)}});
  };
  const std::pair<QPushButton*, QStringList> captions[] = {
      {m.btn_env_check, {t.text("env_check")}},
      {m.btn_env_repair, {t.text("env_repair")}},
      {m.btn_auto_diag, {t.text("auto_diag"), t.text("auto_diag_running"), countdown(AUTO_DIAG_MAX_TIMEOUT_S), countdown(9)}},
      {m.btn_check_update, {t.text("check_update")}},
      {m.btn_debug_toggle, {t.text("debug_show"), t.text("debug_hide")}}};
  for (const auto& [button, texts] : captions) {
    for (const QString& caption : texts) {
      for (const auto& [other, other_texts] : captions)
        other->setText(widest(other->fontMetrics(), other_texts));
      button->setText(caption);
      m.status_summary->setText(summary);
      const std::string where = language + " beside \"" + caption.toStdString() + "\": ";
      check_settled(check, [&] {
        std::vector<std::string> found;
        // Measured against the whole summary: a label that elides shows less than it was given.
        const std::string summary_cut = too_narrow(m.status_summary->fontMetrics().horizontalAdvance(summary),
                                                   text_room(*m.status_summary).width());
        if (!summary_cut.empty())
          found.push_back(where + "the summary \"" + summary.toStdString() + "\" " + summary_cut);
        for (const auto& [shown, shown_texts] : captions)
          if (const std::string why = cut(*shown); !why.empty())
            found.push_back(where + "\"" + shown->text().toStdString() + "\" " + why);
        return found;
      });
    }
  }
  return check.failures();
}

class WindowTextsFit : public ::testing::TestWithParam<std::string_view> {};

TEST_P(WindowTextsFit, NoTextIsCutInAnyTierOrPage) {
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application";
  const std::string language(GetParam());
  for (int tier = 0; tier < static_cast<int>(TIER_SCREENS.size()); ++tier) {
    const test::OffscreenScreen screen(TIER_SCREENS[static_cast<size_t>(tier)]);
    EXPECT_EXIT(std::exit(test::with_platform_application(
                    screen.platform(), [&](QApplication&) { return count_cut_texts(language, tier); })),
                ::testing::ExitedWithCode(0), "")
        << "tier " << tier;
  }
}

TEST_P(WindowTextsFit, EveryStatusBarStateReadsWholeOnTheSmallestScreen) {
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application";
  const std::string language(GetParam());
  const test::OffscreenScreen screen(TIER_SCREENS.back());
  EXPECT_EXIT(std::exit(test::with_platform_application(
                  screen.platform(), [&](QApplication&) { return count_cut_status_bar_states(language); })),
              ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowTextsFit, test::window_languages(), test::language_case_name);

}  // namespace
}  // namespace brilvane
