// The support tools' report box (the language check's verdict) as it stands on a 1366 x 768 screen:
// its text starts beside the icon and shows whole inside the box, in the languages whose verdicts
// are the longest or the widest written.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <string>

#include "ui/event_loop.h"
#include "ui/offscreen_screen.h"
#include "ui/support/language_self_check.h"
#include "ui/support/support_prompts.h"
#include "ui/text/text_catalog.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

// The verdict the check gives a window whose every language applies cleanly, worded in `language`.
I18nVerdict passing_verdict(const std::string& language) {
  const LanguageCheckHost host{.language = [language] { return language; },
                               .apply_language = [](const std::string&) {},
                               .samples = [] { return I18nSamples{"a", "b", "c", "d", "e", "f", "g"}; },
                               .active_text = [language]() -> const TextTable& { return _active_text(language); }};
  return _collect_i18n_self_check(host);
}

QRect rect_in(const QWidget& widget, const QWidget& ancestor) {
  return QRect(widget.mapTo(&ancestor, QPoint(0, 0)), widget.size());
}

TEST(ReportBox, OnASmallScreenTheTextStartsBesideTheIconAndShowsWhole) {
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application";
  const test::OffscreenScreen screen(QSize(1366, 768));
  const auto body = [] {
    for (const std::string language : {"en-US", "de-DE", "fr-FR", "ja-JP", "ru-RU"}) {
      SCOPED_TRACE(language);
      const I18nVerdict verdict = passing_verdict(language);
      ASSERT_TRUE(verdict.ok);
      const std::unique_ptr<QMessageBox> box = make_report_box(nullptr, "Settings", verdict.message, true);
      box->show();
      test::process_for(50);
      const QLabel* icon = nullptr;
      const QLabel* text = nullptr;
      for (const QLabel* label : box->findChildren<QLabel*>()) {
        if (!label->pixmap().isNull()) icon = label;
        if (label->text() == verdict.message) text = label;
      }
      ASSERT_TRUE(icon != nullptr && text != nullptr);
      EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry())) << "the box fits the screen";

      // The icon's label is as wide as its icon (give or take a margin), and the text follows it.
      const QRect icon_rect = rect_in(*icon, *box);
      const QRect text_rect = rect_in(*text, *box);
      EXPECT_LE(icon->width(), icon->pixmap().deviceIndependentSize().width() + 24) << "icon label " << icon->width();
      EXPECT_LE(text_rect.left() - icon_rect.right(), 40) << "the text starts " << text_rect.left() << " px in";

      // The text's label lies inside the box and has the room its text needs.
      EXPECT_TRUE(box->rect().contains(text_rect)) << "text label " << text_rect.x() << "+" << text_rect.width()
                                                   << " in a box " << box->width() << " wide";
      if (text->wordWrap())
        EXPECT_LE(text->heightForWidth(text->width()), text->height());
      else
        EXPECT_LE(text->sizeHint().width(), text->width());
      box->close();
    }
  };
  EXPECT_EXIT(std::exit(test::run_widget_child(body, screen.platform())), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brilvane
