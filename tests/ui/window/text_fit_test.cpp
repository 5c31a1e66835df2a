// Every text of the real window fits where it stands, in each language and size tier: a label's
// text fits its contents rectangle (or it is elided on purpose, with the whole text as its
// tooltip), a button is at least as wide as its text needs, neither sticks out of the panel it
// stands in, and the running log line keeps a readable width. One case per language, each laying
// the window out on a screen of each tier and showing each mode page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"
#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/event_loop.h"
#include "ui/text/language.h"
#include "ui/widgets/fit_text_label.h"
#include "ui/window/adaptive_geometry.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

// Screens that give the three tiers.
constexpr std::array<QSize, 3> TIER_SCREENS{QSize(2560, 1440), QSize(1920, 1080), QSize(1366, 768)};

// The narrowest the running log line may get: about forty characters of its small font.
constexpr int READABLE_LOG_WIDTH = 260;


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
    const QRect room = label->contentsRect()
                           .marginsRemoved(QMargins(label->margin(), label->margin(), label->margin(), label->margin()))
                           .intersected(in_view(*label));
    if (label->wordWrap()) {
      const int needed = label->heightForWidth(label->width());
      if (needed > label->height())
        return "wraps to " + std::to_string(needed) + " px in " + std::to_string(label->height());
      return in_view(*label).width() < label->width() ? "sticks out of its panel" : "";
    }
    if (elided_on_purpose(*label, text, label->toolTip())) return "";
    int needed = 0;
    for (const QString& line : text.split('\n')) needed = std::max(needed, label->fontMetrics().horizontalAdvance(line));
    return needed > room.width() ? "needs " + std::to_string(needed) + " px, has " + std::to_string(room.width()) : "";
  }
  if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
    if (button->text().trimmed().isEmpty()) return "";
    const int needed = button->sizeHint().width();
    const int has = in_view(*button).width();
    return needed > has ? "needs " + std::to_string(needed) + " px, has " + std::to_string(has) : "";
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

// Exit code: the number of texts cut on the window in `language`, on the offscreen screen the
// application has, over the four mode pages.
int count_cut_texts(const std::string& language, int tier) {
  test::ChildChecks check;
  test::TestWindow w({.settings = {{"language", language}}});
  MainWindow& m = *w;
  m.show();
  test::process_until(3000, [&m] {
    return m.size() == adaptive_geometry(m._current_available_geometry(), m.frameGeometry().height()).target;
  });
  check(m._adaptive_tier == tier, "the screen gives tier " + std::to_string(tier));
  for (QToolButton* page : {m.rb_screen, m.rb_music, m.rb_palette, m.rb_scene}) {
    page->click();
    test::process_for(30);
    const std::string where = language + " tier " + std::to_string(tier) + " " + page->text().toStdString();
    for (const std::string& line : cut_texts(m, where)) check(false, line);
  }
  check(m.status_log->width() >= READABLE_LOG_WIDTH, language + " tier " + std::to_string(tier) +
                                                         ": the log line is " + std::to_string(m.status_log->width()) +
                                                         " px wide");
  return check.failures();
}

class WindowTextsFit : public ::testing::TestWithParam<std::string_view> {};

TEST_P(WindowTextsFit, NoTextIsCutInAnyTierOrPage) {
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application";
  const std::string language(GetParam());
  const test::TempFolder folder;
  for (int tier = 0; tier < static_cast<int>(TIER_SCREENS.size()); ++tier) {
    const QSize screen = TIER_SCREENS[static_cast<size_t>(tier)];
    const std::filesystem::path config = folder / ("screen" + std::to_string(tier) + ".json");
    std::ofstream(config) << R"({"screens": [{"name": "S", "x": 0, "y": 0, "width": )" << screen.width()
                          << R"(, "height": )" << screen.height() << R"(, "logicalDpi": 96, "dpr": 1}]})";
    const std::string platform = "offscreen:configfile=" + config.string();
    EXPECT_EXIT(std::exit(test::with_platform_application(
                    platform, [&](QApplication&) { return count_cut_texts(language, tier); })),
                ::testing::ExitedWithCode(0), "")
        << "tier " << tier;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowTextsFit,
                         ::testing::ValuesIn(LANG_ORDER.begin() + 1, LANG_ORDER.end()),  // after "system"
                         [](const ::testing::TestParamInfo<std::string_view>& info) {
                           std::string name(info.param);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace brilvane
