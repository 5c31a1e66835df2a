// The application style sheet parses without a warning and its order decides the look where rules
// meet.
#include "ui/pages/style_sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ui/application_child.h"

namespace brilvane {
namespace {

std::vector<std::string>& qt_messages() {
  static std::vector<std::string> messages;
  return messages;
}

void record_message(QtMsgType, const QMessageLogContext&, const QString& message) {
  qt_messages().push_back(message.toStdString());
}

TEST(ApplicationStyleSheet, HoldsFiftySixRules) {
  const std::string sheet = APPLICATION_STYLE_SHEET;
  EXPECT_EQ(std::count(sheet.begin(), sheet.end(), '{'), APPLICATION_STYLE_SHEET_RULES);
  EXPECT_EQ(std::count(sheet.begin(), sheet.end(), '}'), APPLICATION_STYLE_SHEET_RULES);
}

// A window holding one widget of every class and object name the sheet addresses.
struct StyledWindow {
  QWidget root;
  QPushButton* settings = new QPushButton(QString::fromUtf8("\u26ed"));
  QFrame* card = new QFrame;
  explicit StyledWindow(const char* sheet) {
    QPalette palette = root.palette();
    palette.setColor(QPalette::Window, Qt::black);
    root.setPalette(palette);
    auto* layout = new QVBoxLayout(&root);
    settings->setObjectName("settings_btn");
    settings->setFixedSize(44, 44);
    card->setObjectName("device_card");
    card->setProperty("selected", false);
    card->setFixedSize(200, 90);
    layout->addWidget(settings);
    layout->addWidget(card);
    for (const char* name : {"control_all_btn", "scan_btn", "power_btn", "music_preset_btn", "palette_tab_btn"}) {
      auto* button = new QPushButton("x");
      button->setObjectName(name);
      button->setCheckable(true);
      layout->addWidget(button);
    }
    auto* mode = new QToolButton;
    mode->setObjectName("mode_btn");
    auto* gear = new QToolButton;
    gear->setObjectName("install_gear");
    auto* combo = new QComboBox;
    combo->addItems({"a", "b"});
    layout->addWidget(mode);
    layout->addWidget(gear);
    layout->addWidget(combo);
    layout->addWidget(new QSlider(Qt::Horizontal));
    layout->addWidget(new QListWidget);
    layout->addWidget(new QTextEdit);
    for (const char* name : {"status_log", "status_summary", "scene_preview_title", "scene_preview_track",
                             "brand_logo_label", "device_card_title"}) {
      auto* label = new QLabel("x");
      label->setObjectName(name);
      layout->addWidget(label);
    }
    root.setStyleSheet(sheet);
    root.resize(400, 900);
  }
  QImage render() { return root.grab().toImage(); }
};

TEST(ApplicationStyleSheet, ParsesWithoutAWarning) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    qInstallMessageHandler(record_message);
    {
      StyledWindow broken("QWidget { color: #fff; ");  // the check itself must see a broken sheet
      broken.render();
    }
    const bool broken_seen = !qt_messages().empty();
    qt_messages().clear();
    StyledWindow window(APPLICATION_STYLE_SHEET);
    window.render();
    for (const auto& message : qt_messages()) std::fprintf(stderr, "%s\n", message.c_str());
    return broken_seen && qt_messages().empty() ? 0 : 1;
  });
}

bool near(QColor seen, int r, int g, int b, int tolerance = 8) {
  return std::abs(seen.red() - r) <= tolerance && std::abs(seen.green() - g) <= tolerance &&
         std::abs(seen.blue() - b) <= tolerance;
}

TEST(ApplicationStyleSheet, LaterAndNamedRulesWinWhereTheyMeet) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    StyledWindow window(APPLICATION_STYLE_SHEET);
    const auto point_in = [&window](QWidget* widget, QPoint local) { return widget->mapTo(&window.root, local); };
    // A disabled settings button keeps its own purple face.
    window.settings->setEnabled(false);
    // A disabled card that is also selected shows the selected border, not the disabled one.
    window.card->setEnabled(false);
    window.card->setProperty("selected", true);
    window.card->style()->unpolish(window.card);
    window.card->style()->polish(window.card);
    const QImage image = window.render();
    const QColor face = image.pixelColor(point_in(window.settings, {22, 4}));
    const QColor border = image.pixelColor(point_in(window.card, {0, 45}));
    const QColor inside = image.pixelColor(point_in(window.card, {100, 45}));
    bool ok = near(face, 0x55, 0x47, 0xa2, 2);
    ok = ok && near(border, 91, 183, 242, 10);                  // rgba(96,193,255,0.95) over black
    ok = ok && near(inside, 12, 31, 54, 6);                    // rgba(14,36,64,0.85) over black
    if (!ok)
      std::fprintf(stderr, "face %s border %s inside %s\n", face.name().toUtf8().data(), border.name().toUtf8().data(),
                   inside.name().toUtf8().data());
    return ok ? 0 : 1;
  });
}

// The sheet's near-white text stays readable in the message boxes and progress dialogs the window
// is parent of.
TEST(ApplicationStyleSheet, DialogsOfTheWindowAreDark) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    StyledWindow window(APPLICATION_STYLE_SHEET);
    QMessageBox box(QMessageBox::Information, "t", "some text", QMessageBox::Ok, &window.root);
    QProgressDialog progress("2.1.0", "Cancel", 0, 0, &window.root);
    int failures = 0;
    for (QWidget* dialog : {static_cast<QWidget*>(&box), static_cast<QWidget*>(&progress)}) {
      dialog->resize(300, 120);
      const QColor ground = dialog->grab().toImage().pixelColor(4, 4);
      if (near(ground, 0x1f, 0x23, 0x2e)) continue;
      std::fprintf(stderr, "%s ground %s\n", dialog->metaObject()->className(), ground.name().toUtf8().data());
      ++failures;
    }
    return failures;
  });
}

// WCAG's contrast ratio of two opaque colours: 1 (the same) to 21 (black on white).
double contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The update download's bar at 1 %: the percentage stands on the bar's empty groove, which must
// set the bar's own text colour off as well as the dialog's ground does; the filled part shows.
TEST(ApplicationStyleSheet, AProgressDialogsBarReadsOnItsGroove) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    StyledWindow window(APPLICATION_STYLE_SHEET);
    QProgressDialog progress("2.1.0", "Cancel", 0, 1000, &window.root);
    progress.setMinimumDuration(0);
    progress.setValue(10);
    progress.resize(360, 140);
    progress.show();
    QApplication::processEvents();
    auto* bar = progress.findChild<QProgressBar*>();
    if (bar == nullptr) return 1;
    // The bar is seen over its dialog, as the user sees it.
    const auto seen = [&progress, bar](int x) {
      return progress.grab().toImage().pixelColor(bar->mapTo(&progress, QPoint(x, bar->height() / 2)));
    };
    // Right of the percentage, clear of the border and the rounded corner.
    const QColor groove = seen(bar->width() - 14);
    const QColor text = bar->palette().color(QPalette::Text);
    int failures = 0;
    if (contrast(groove, text) < 4.5) {
      std::fprintf(stderr, "text %s on a groove %s: contrast %.2f\n", text.name().toUtf8().data(),
                   groove.name().toUtf8().data(), contrast(groove, text));
      ++failures;
    }
    progress.setValue(500);
    QApplication::processEvents();
    const QColor filled = seen(14);
    if (contrast(filled, groove) < 1.5) {
      std::fprintf(stderr, "filled %s on a groove %s\n", filled.name().toUtf8().data(), groove.name().toUtf8().data());
      ++failures;
    }
    return failures;
  });
}

}  // namespace
}  // namespace brilvane
