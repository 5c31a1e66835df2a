// A checked box stands out from a clear one on the window's light-on-dark look: a check-box button
// (the settings dialog's options), a radio button (its speed choice) and a list row's box (the
// device lists).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>
#include <functional>

#include "ui/application_child.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/pages/style_sheet.h"

namespace brilvane {
namespace {

int luminance(QRgb pixel) { return (qRed(pixel) * 299 + qGreen(pixel) * 587 + qBlue(pixel) * 114) / 1000; }

// The number of pixels whose brightness differs plainly between two pictures of the same widget.
int plainly_different(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x)
      if (std::abs(luminance(a.pixel(x, y)) - luminance(b.pixel(x, y))) > 60) ++count;
  return count;
}

TEST(CheckMarks, ACheckedBoxStandsOutFromAClearOne) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    QWidget window;
    window.setStyleSheet(QString::fromLatin1(APPLICATION_STYLE_SHEET) + check_mark_rules());
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QCheckBox("Start with the system");
    auto* radio = new QRadioButton("Fast");
    auto* list = new QListWidget;
    auto* row = new QListWidgetItem("Keyboard", list);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    layout->addWidget(box);
    layout->addWidget(radio);
    layout->addWidget(list);
    window.resize(320, 200);
    window.show();
    QApplication::processEvents();

    struct Case {
      const char* what;
      QWidget* widget;
      std::function<void(bool)> set;
    };
    const Case cases[] = {
        {"check box", box, [box](bool on) { box->setChecked(on); }},
        {"radio button", radio, [radio](bool on) { radio->setChecked(on); }},
        {"list row", list->viewport(), [row](bool on) { row->setCheckState(on ? Qt::Checked : Qt::Unchecked); }},
    };
    int failures = 0;
    for (const Case& c : cases) {
      c.set(false);
      const QImage clear = c.widget->grab().toImage();
      c.set(true);
      const QImage checked = c.widget->grab().toImage();
      // A box of about 16 pixels: most of it changes, not just a thin mark.
      const int changed = plainly_different(clear, checked);
      if (changed < 80) {
        std::fprintf(stderr, "%s: %d pixels change plainly\n", c.what, changed);
        ++failures;
      }
    }
    return failures;
  });
}

}  // namespace
}  // namespace brilvane
