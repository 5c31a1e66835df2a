/*
 * Drives the real preview widget through its setters, buttons and keyboard, then checks its state,
 * its control positions and its painted pixels. The pixel tests build their expected colours from
 * the same geometry and glow functions that have their own arithmetic tests, so here the question
 * is whether the widget applies them. Each test creates its own widget, and the order inside a
 * test matters: values and phase are set before rendering, and signal counters or paint recorders
 * are attached only once the starting state is in place.
 */
#include "ui/dialogs/install_preview_widget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <initializer_list>

#include "ui/dialogs/install_preview_geometry.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

// The base under every blended colour expected below; it has to equal the colour the widget fills
// itself with.
const QColor PREVIEW_BACKDROP_COLOUR(8, 13, 22);

TEST(InstallPreviewWidget, StartsAsDescribed) {
  BRILVANE_WIDGET_TEST([] {
    InstallPreviewWidget preview;
    EXPECT_EQ(preview.counts(), std::make_pair(1, 1));
    EXPECT_EQ(preview.edge_count(), 4);
    EXPECT_EQ(preview.install_position(), 0);
    EXPECT_EQ(preview.phase(), 0.0);
    EXPECT_EQ(preview.front_view_note(), QStringLiteral("Viewed from the front"));
    EXPECT_EQ(preview.install_position_label(), QStringLiteral("Install position"));
    EXPECT_TRUE(preview.install_help_lines().isEmpty());
    EXPECT_EQ(preview.minimumSize(), QSize(620, 455));
    EXPECT_EQ(preview.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(preview.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // With this attribute Qt does not clear the widget before a paint event, so the widget has to
    // cover every pixel itself, backdrop included.
    EXPECT_TRUE(preview.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(preview.h_spin->buttonSymbols(), QAbstractSpinBox::NoButtons);
    // Without keyboard tracking a half-typed number emits no valueChanged; the value arrives with
    // Return, loss of focus or an explicit commit.
    EXPECT_FALSE(preview.h_spin->keyboardTracking());
    EXPECT_EQ(preview.h_spin->size(), QSize(64, 30));
    EXPECT_EQ(preview.v_minus_btn->size(), QSize(38, 30));
    // Qt stacks later siblings above earlier ones, so the last child lies on top.
    EXPECT_EQ(preview.children().last(), preview.v_spin) << "the spin boxes are the last children";
  });
}

TEST(InstallPreviewWidget, CountsAreClampedAndStepped) {
  BRILVANE_WIDGET_TEST([] {
    InstallPreviewWidget preview;
    int h_changes = 0, v_changes = 0;
    QObject::connect(preview.h_spin, &QSpinBox::valueChanged, [&](int) { ++h_changes; });
    QObject::connect(preview.v_spin, &QSpinBox::valueChanged, [&](int) { ++v_changes; });
    // Both values are outside the range 1 to 255: 0 is raised to 1 and 300 is lowered to 255.
    preview.set_counts(0, 300);
    EXPECT_EQ(preview.counts(), std::make_pair(1, 255));
    preview.set_counts(31, 17);
    // The counters are read after the first set_counts(31, 17), so only the repeated call can move
    // them.
    const int h_before = h_changes, v_before = v_changes;
    preview.set_counts(31, 17);
    EXPECT_EQ(h_changes, h_before) << "an equal value emits nothing";
    EXPECT_EQ(v_changes, v_before);

    preview.h_plus_btn->click();
    EXPECT_EQ(preview.counts().first, 32);
    EXPECT_EQ(h_changes, h_before + 1);
    // Puts each count at the end its next click would cross: horizontal at 1 before minus,
    // vertical at 255 before plus.
    preview.set_counts(1, 255);
    const int h_at_edge = h_changes, v_at_edge = v_changes;
    preview.h_minus_btn->click();
    preview.v_plus_btn->click();
    EXPECT_EQ(preview.counts(), std::make_pair(1, 255)) << "the counts do not wrap";
    EXPECT_EQ(h_changes, h_at_edge);
    EXPECT_EQ(v_changes, v_at_edge);

    preview.set_count_controls_enabled(false);
    // The element type is spelled out because spin box and button pointers have no common type
    // that could be deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{preview.h_spin, preview.v_spin, preview.h_minus_btn,
                                                             preview.h_plus_btn, preview.v_minus_btn, preview.v_plus_btn})
      EXPECT_FALSE(control->isEnabled());
    EXPECT_TRUE(preview.h_led_label->isEnabled());
    // An enabled minus button would step 255 down to 254, so an unchanged count shows that the
    // click was ignored.
    preview.v_minus_btn->click();
    EXPECT_EQ(preview.counts(), std::make_pair(1, 255)) << "a disabled button changes nothing";
  });
}

TEST(InstallPreviewWidget, TypedCountIsTakenWhenEntered) {
  BRILVANE_WIDGET_TEST([] {
    InstallPreviewWidget preview;
    // Set before the signal is connected, so v_changes counts only what typing causes.
    preview.set_counts(31, 17);
    preview.show();
    int v_changes = 0;
    QObject::connect(preview.v_spin, &QSpinBox::valueChanged, [&](int) { ++v_changes; });
    preview.v_spin->setFocus();
    // Selecting the old text makes the typed digits replace the 17 instead of joining it.
    preview.v_spin->selectAll();
    test::type_digits(*preview.v_spin, QStringLiteral("40"));
    EXPECT_EQ(preview.counts().second, 17) << "typing alone changes nothing";
    EXPECT_EQ(v_changes, 0);
    test::send_key(*preview.v_spin, Qt::Key_Return);
    EXPECT_EQ(preview.counts().second, 40);
    EXPECT_EQ(v_changes, 1);

    preview.v_spin->selectAll();
    test::type_digits(*preview.v_spin, QStringLiteral("55"));
    // No Return is sent this time: the pending 55 is taken by this call alone, and it still emits
    // valueChanged once.
    preview.commit_typed_counts();
    EXPECT_EQ(preview.counts().second, 55) << "a typed count is taken on request";
    EXPECT_EQ(v_changes, 2);
  });
}

TEST(InstallPreviewWidget, SettersNormaliseTheirInput) {
  BRILVANE_WIDGET_TEST([] {
    InstallPreviewWidget preview;
    // The edge count is brought to 3 or 4 (5 becomes 4, 0 becomes 3), while the position is stored
    // as given, even 12 or -1. Code that uses the position therefore has to cope with unknown
    // values.
    const std::vector<std::tuple<int64_t, int64_t, int, int64_t>> values = {{5, 3, 4, 3}, {3, 12, 3, 12}, {0, -1, 3, -1}};
    for (const auto& [edge, position, stored_edge, stored_position] : values) {
      preview.set_values(edge, position);
      EXPECT_EQ(preview.edge_count(), stored_edge);
      EXPECT_EQ(preview.install_position(), stored_position);
    }
    preview.set_front_view_note(QStringLiteral("  a  "));
    EXPECT_EQ(preview.front_view_note(), QStringLiteral("a"));
    // An empty note stays empty, whereas a blank position label falls back to its default text.
    preview.set_front_view_note(QString());
    EXPECT_TRUE(preview.front_view_note().isEmpty());
    preview.set_install_position_label(QStringLiteral("   "));
    EXPECT_EQ(preview.install_position_label(), QStringLiteral("Install position"));
    // Entries are trimmed first and dropped if nothing is left, so a line of spaces vanishes like
    // an empty one.
    preview.set_help_lines({QStringLiteral(" a "), QString(), QStringLiteral("   "), QStringLiteral("b")});
    EXPECT_EQ(preview.install_help_lines(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    preview.set_help_lines({});
    EXPECT_TRUE(preview.install_help_lines().isEmpty());

    // The rows run in order on one widget, and each phase is compared with the stored one, not
    // with the last one given. A step of 0.01 is ignored and 0.015 is taken: 0.02 is only 0.005
    // from the stored 0.015 and is dropped, then 0.03 is 0.015 away and is kept. Going from 0.99
    // to 0.0 counts as a large step, so a new cycle is not lost.
    const std::vector<std::pair<double, double>> steps = {{0.01, 0.0}, {0.015, 0.015}, {0.02, 0.015},
                                                          {0.03, 0.03}, {0.99, 0.99},   {0.0, 0.0}};
    for (const auto& [given, stored] : steps) {
      preview.set_phase(given);
      EXPECT_EQ(preview.phase(), stored) << "after " << given;
    }
  });
}

TEST(InstallPreviewWidget, ControlsSitRoundTheMonitor) {
  BRILVANE_WIDGET_TEST([] {
    InstallPreviewWidget preview;
    preview.resize(1100, 455);
    preview.show();
    const QRect tv = preview._monitor_rect();
    const int caption = preview.h_led_label->width();
    // The caption sizes are read from the live labels because they depend on the font, so fixed
    // numbers would not hold everywhere.
    EXPECT_EQ(tv, _monitor_rect(QSize(1100, 455), {QSize(64, 30), QSize(64, 30), QSize(38, 30), QSize(38, 30),
                                                   QSize(38, 30), QSize(38, 30), preview.h_led_label->size(),
                                                   preview.v_led_label->size()}));
    // bottom() is the last row inside: a 30 px box starting 52 px above the monitor ends at top -
    // 52 + 29, which is top - 23. For the same reason the 15, 13 and 17 below stand for gaps of
    // 14, 12 and 16 px.
    EXPECT_EQ(preview.h_spin->geometry().bottom() + 23, tv.top()) << "52 px above the monitor's top";
    EXPECT_EQ(preview.h_minus_btn->geometry().right() + 15, preview.h_spin->x());
    EXPECT_EQ(preview.h_plus_btn->x(), preview.h_led_label->x() + caption + 14);
    EXPECT_EQ(preview.v_spin->x(), tv.right() + 36);
    EXPECT_EQ(preview.v_plus_btn->geometry().bottom() + 13, preview.v_spin->y());
    EXPECT_EQ(preview.v_led_label->x(), preview.v_spin->geometry().right() + 17);
  });
}

// The preview at `phase` with `edge_count` edges, 1100 x 455, and its monitor rectangle.
std::pair<QImage, QRect> rendered_preview(double phase, int edge_count) {
  InstallPreviewWidget preview;
  preview.resize(1100, 455);
  preview.set_values(edge_count, 0);
  preview.set_phase(phase);
  // Clears the default note, so no text is drawn along with the glow.
  preview.set_front_view_note(QString());
  // The magenta base would show through wherever the widget leaves a pixel unpainted.
  return {test::render_widget(preview, QColor(255, 0, 255)), preview._monitor_rect()};
}

TEST(InstallPreviewWidget, EdgesGlowInTheTestPatternColours) {
  BRILVANE_WIDGET_TEST([] {
    // At phase 0.5 the glow factor is 1, so bars and lines carry their full alphas.
    const auto [image, tv] = rendered_preview(0.5, 4);
    EXPECT_TRUE(test::pixel_near(image, 2, 2, PREVIEW_BACKDROP_COLOUR)) << "the backdrop is painted opaquely";
    const int cx = tv.center().x(), cy = tv.center().y();
    // The edge lines, 2 px outside the screen, at full glow.
    const QColor top = test::over(test::over(PREVIEW_BACKDROP_COLOUR, QColor(0, 255, 0, 95)), QColor(0, 255, 0, 245));
    EXPECT_TRUE(test::pixel_near(image, cx, tv.top() - 4, top, 4));
    const QColor left = test::over(test::over(PREVIEW_BACKDROP_COLOUR, QColor(255, 0, 0, 98)), QColor(255, 0, 0, 245));
    EXPECT_TRUE(test::pixel_near(image, tv.left() - 4, cy, left, 4));
    const QColor right =
        test::over(test::over(PREVIEW_BACKDROP_COLOUR, QColor(0, 80, 255, 105)), QColor(0, 80, 255, 245));
    EXPECT_TRUE(test::pixel_near(image, tv.right() + 4, cy, right, 4));
    // The probe is 60 px left of the centre because the stand's foot reaches 34 px to either side.
    const QColor bottom =
        test::over(test::over(PREVIEW_BACKDROP_COLOUR, QColor(255, 220, 0, 98)), QColor(255, 220, 0, 245));
    EXPECT_TRUE(test::pixel_near(image, cx - 60, tv.bottom() + 4, bottom, 4));  // beside the stand
    // The glow bars beyond the lines.
    EXPECT_TRUE(test::pixel_near(image, cx - 40, tv.top() - 15, test::over(PREVIEW_BACKDROP_COLOUR, QColor(0, 255, 0, 95))));
    // 18 px out is past the line, which ends about 5 px from the monitor, but still inside the
    // bar, which reaches 23 px, so only the bar's colour is expected.
    EXPECT_TRUE(test::pixel_near(image, tv.right() + 18, cy, test::over(PREVIEW_BACKDROP_COLOUR, QColor(0, 80, 255, 105))));
  });
}

TEST(InstallPreviewWidget, ThreeEdgesLeaveTheBottomDarkAndPhaseZeroShowsNoGlow) {
  BRILVANE_WIDGET_TEST([] {
    const auto [three, tv] = rendered_preview(0.5, 3);
    EXPECT_TRUE(test::pixel_near(three, tv.center().x() - 60, tv.bottom() + 4, PREVIEW_BACKDROP_COLOUR))
        << "no bottom edge on three edges";
    // The top edge must be bright in the same image; otherwise the dark bottom could simply mean
    // that nothing glows.
    EXPECT_GT(three.pixelColor(tv.center().x(), tv.top() - 4).green(), 200);

    const auto [dark, dark_tv] = rendered_preview(0.0, 4);
    // The probes are the spots where the edge lines would be; at phase 0 their alpha is 0 and the
    // bare backdrop remains.
    for (const QPoint probe : {QPoint(dark_tv.center().x(), dark_tv.top() - 4), QPoint(dark_tv.left() - 4, dark_tv.center().y()),
                               QPoint(dark_tv.right() + 4, dark_tv.center().y()),
                               QPoint(dark_tv.center().x() - 60, dark_tv.bottom() + 4)})
      EXPECT_TRUE(test::pixel_near(dark, probe.x(), probe.y(), PREVIEW_BACKDROP_COLOUR)) << probe.x() << ", " << probe.y();
  });
}

// The glow, tinted from shapes drawn once, looks as the bars and lines drawn directly in the
// phase's colours would, everywhere outside the monitor and the controls.
TEST(InstallPreviewWidget, TheTintedGlowMatchesTheShapesDrawnInItsColours) {
  BRILVANE_WIDGET_TEST([] {
    for (const int edges : {3, 4}) {
      // One phase on the rise, the peak and one on the fall, so that partial alphas are compared
      // as well as full ones.
      for (const double phase : {0.2, 0.5, 0.85}) {
        InstallPreviewWidget preview;
        preview.resize(760, INSTALL_PREVIEW_HEIGHT);
        preview.set_values(edges, 0);
        preview.set_phase(phase);
        const QImage image = test::render_widget(preview);
        const QRect tv = preview._monitor_rect();

        QImage expected(image.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(PREVIEW_BACKDROP_COLOUR);
        QPainter p(&expected);
        // The rounded corners and line caps are compared too, so the reference needs smoothed
        // edges to stay within the tolerance of 2.
        p.setRenderHint(QPainter::Antialiasing, true);
        const double glow = glow_factor(phase);
        p.setPen(Qt::NoPen);
        for (const GlowBar& bar : glow_bars(tv, edges)) {
          p.setBrush(glow_colour(bar.rgb, bar.alpha, glow));
          p.drawRoundedRect(bar.rect, bar.radius, bar.radius);
        }
        // Lines go over the bars; since both are translucent, the other order would give different
        // colours where they overlap.
        for (const EdgeLine& edge : edge_lines(tv, edges)) {
          p.setPen(QPen(glow_colour(edge.rgb, 245, glow), 6.0, Qt::SolidLine, Qt::RoundCap));
          p.drawLine(edge.line);
        }
        p.end();

        // Leaves out what the reference does not draw: the monitor's body with a 3 px rim, the
        // stand and the child controls.
        QRegion covered(tv.adjusted(-3, -3, 3, 3));
        // The strip is as wide as the monitor and so also takes in the bottom bar and line; the
        // single-pixel probes of the glow test look at those.
        covered |= QRect(tv.left(), tv.bottom(), tv.width(), INSTALL_PREVIEW_HEIGHT);  // the stand
        // The children may include objects that are not widgets, hence the cast; geometry() is in
        // the preview's coordinates, the same as the image's.
        for (const QObject* child : preview.children())
          if (const auto* widget = qobject_cast<const QWidget*>(child)) covered |= widget->geometry();
        int compared = 0;
        for (int y = 0; y < image.height(); ++y)
          for (int x = 0; x < image.width(); ++x) {
            if (covered.contains(QPoint(x, y))) continue;
            ++compared;
            // ASSERT leaves the lambda at the first wrong pixel instead of reporting thousands.
            ASSERT_TRUE(test::pixel_near(image, x, y, expected.pixelColor(x, y), 2))
                << edges << " edges, phase " << phase << " at " << x << ", " << y;
          }
        // Guards against an empty success: if the left-out region grew over the whole image, no
        // pixel would be compared and the loop would pass.
        EXPECT_GT(compared, 10000);
      }
    }
  });
}

// The phase repaints only the glow's ring round the monitor's body: neither the body's inside nor
// the help column beside the monitor nor the count controls beside the bars are painted again, and
// what the window then shows equals a whole paint of a widget that starts at that phase.
TEST(InstallPreviewWidget, ANewPhaseRepaintsOnlyTheGlowRoundTheBody) {
  BRILVANE_WIDGET_TEST([] {
    const auto make = [](InstallPreviewWidget& preview) {
      preview.resize(760, INSTALL_PREVIEW_HEIGHT);
      preview.set_help_lines({QStringLiteral("Stick the strip on"), QStringLiteral("Start at the controller")});
      preview.show();
      // Delivers the first full paint now, so it cannot be counted later as part of the phase
      // change.
      QCoreApplication::processEvents();
    };
    // What the window holds now, partial paints and all.
    const auto shown = [](InstallPreviewWidget& preview) {
      // Reads the window's pixels from the screen, since rendering the widget again would paint it
      // whole and hide a faulty partial update. RGB32 leaves alpha out of the comparison.
      return preview.screen()->grabWindow(preview.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (const int edges : {3, 4}) {
      InstallPreviewWidget preview;
      preview.set_values(edges, 0);
      preview.set_phase(0.2);
      make(preview);
      // Attached after the first paint; the second recorder adds up the paints of all eight
      // controls in one count.
      test::PaintRecorder recorder(preview), controls;
      for (QWidget* control : std::initializer_list<QWidget*>{preview.h_spin, preview.h_minus_btn, preview.h_plus_btn,
                                                              preview.h_led_label, preview.v_spin, preview.v_minus_btn,
                                                              preview.v_plus_btn, preview.v_led_label})
        controls.watch(*control);
      preview.set_phase(0.5);
      // The repaint is asked for by set_phase but delivered by the event loop, so the recorders
      // are read only after this.
      QCoreApplication::processEvents();
      const QRect tv = preview._monitor_rect();
      const HelpColumn help = help_column(tv, preview.height());
      EXPECT_TRUE(recorder.painted.contains(glow_bars(tv, edges).front().rect.center())) << "the glow is repainted";
      // The bars reach up to 10 px over the monitor, yet the repaint may go no further in than a 4
      // px rim.
      EXPECT_FALSE(recorder.painted.intersects(tv.adjusted(4, 4, -4, -4))) << "the body's inside is not";
      EXPECT_FALSE(recorder.painted.intersects(help.rect)) << "the help column is not";
      EXPECT_EQ(controls.count, 0) << "nor are the count controls";

      InstallPreviewWidget fresh;
      fresh.set_values(edges, 0);
      fresh.set_phase(0.5);
      make(fresh);
      // Catches leftovers of the old phase: translucent glow painted again without restoring the
      // backdrop first would come out brighter than in the fresh widget.
      EXPECT_EQ(shown(preview), shown(fresh)) << edges << " edges";
    }
  });
}

}  // namespace
}  // namespace brilvane
