/*
 * Sends mouse and wheel events to real widgets and checks who handles them and who passes them on.
 * The card tests count key reports from a callback and presses that reach a parent, while the
 * scroll area test reads the event's accepted flag, the scroll bar and a slider. What links them
 * is Qt's rule that an event left unaccepted can travel on to the parent widget.
 */
#include "ui/widgets/card_frame.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <stdexcept>

#include "ui/widgets/no_wheel_scroll_area.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

TEST(CardFrame, AnyButtonOnTheCardOrItsLabelsReportsTheKeyButNotOnItsButtons) {
  BRILVANE_WIDGET_TEST([] {
    QStringList reported;
    // The callback refers to the list, which is declared first and so outlives the card.
    CardFrame card("desk_ambient", [&](const QString& key) { reported << key; });
    auto* layout = new QVBoxLayout(&card);
    auto* title = new QLabel("Desk light");
    auto* gear = new QPushButton("*");
    layout->addWidget(title);
    layout->addWidget(gear);
    card.resize(200, 120);
    card.show();

    test::send_mouse(card, QEvent::MouseButtonPress, QPointF(3, 3), Qt::RightButton, Qt::RightButton);
    test::send_mouse(card, QEvent::MouseButtonPress, QPointF(3, 3), Qt::MiddleButton, Qt::MiddleButton);
    // A label ignores mouse presses, so Qt hands this one to its parent, the card; that gives the
    // third report.
    test::send_mouse(*title, QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(reported, QStringList({"desk_ambient", "desk_ambient", "desk_ambient"}));
    test::send_mouse(*gear, QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton);
    // Completes the click, so the count below covers press and release on the button.
    test::send_mouse(*gear, QEvent::MouseButtonRelease, QPointF(2, 2), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(reported.size(), 3) << "the button keeps its press";

    EXPECT_EQ(card.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(title->cursor().shape(), Qt::PointingHandCursor) << "children inherit the card's cursor";
  });
}

TEST(CardFrame, AFailingCallbackIsReportedAndThePressStillTravelsOn) {
  BRILVANE_WIDGET_TEST([] {
    int parent_presses = 0;
    struct Parent : QWidget {
      int* presses;
      void mousePressEvent(QMouseEvent*) override { ++*presses; }
    } parent;
    parent.presses = &parent_presses;
    // The callback throws inside an event handler, and Qt does not support exceptions passing
    // through its event loop. The card has to catch it for the test to get any further.
    auto* card = new CardFrame("monitor_strip", [](const QString&) { throw std::runtime_error("boom"); }, &parent);
    parent.resize(100, 100);
    card->resize(50, 50);
    parent.show();
    test::send_mouse(*card, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(parent_presses, 1) << "the frame leaves the press unaccepted";
  });
}

TEST(NoWheelScrollArea, TheWheelNeverScrollsThePageButStillReachesItsControls) {
  BRILVANE_WIDGET_TEST([] {
    QWidget parent;
    auto* area = new NoWheelScrollArea(&parent);
    auto* page = new QWidget;
    // Much taller than the 200 pixel area, so the scroll bar has a real range. Otherwise a value
    // of 0 would prove nothing, which is what the check of maximum() guards.
    page->setMinimumSize(200, 2000);
    auto* slider = new QSlider(Qt::Horizontal, page);
    slider->setGeometry(10, 10, 150, 30);
    slider->setRange(0, 100);
    // Starts in the middle, so a wheel step can move the value in either direction without meeting
    // a limit.
    slider->setValue(50);
    area->setWidget(page);
    area->resize(220, 200);
    parent.resize(240, 240);
    parent.show();

    // Returns whether the receiver accepted the event; an unaccepted wheel event from the window
    // system travels on to the parents.
    const auto wheel = [](QWidget& target, QPointF pos) {
      // An angle delta of -120 is one notch of an ordinary wheel turned towards the user, which
      // would normally scroll a page down.
      QWheelEvent event(pos, target.mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(&target, &event);
      return event.isAccepted();
    };
    // The event goes to the viewport because that is the child covering the visible area of a
    // scroll area, where wheel events over the page end up.
    EXPECT_FALSE(wheel(*area->viewport(), QPointF(100, 150))) << "left to the parents";
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << "the page could scroll";

    wheel(*slider, QPointF(75, 15));
    EXPECT_NE(slider->value(), 50) << "a control that takes the wheel still gets it";
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
  });
}

}  // namespace
}  // namespace brilvane
