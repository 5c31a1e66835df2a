// Where a dialog goes over its window: the whole frame, decorations included, centred on the
// window's frame and moved into the screen's available area, shrunk to fit where it may.
#include "ui/dialogs/dialog_placement.h"

#include <gtest/gtest.h>

namespace brilvane {
namespace {

TEST(DialogPlacement, TheWholeFrameIsCentredOnTheWindowAndInsideTheArea) {
  const QMargins icewm(5, 24, 5, 5);
  const QRect small(0, 0, 1366, 742);  // 1366 x 768 above a task bar
  struct Case {
    const char* what;
    QSize client, minimum;
    QRect parent_frame, available;
    QRect expected;  // the client area
  };
  const std::vector<Case> cases = {
      {"centred on the window", {500, 300}, {0, 0}, {0, 0, 1366, 742}, small, {433, 230, 500, 300}},
      // A window at the top of the screen with a dialog almost as tall as the area: the title bar
      // stays on the screen (Qt's own placement put the client area at y = 0, the title bar above).
      {"kept below the top edge", {860, 702}, {860, 0}, {0, 0, 1366, 742}, small, {253, 29, 860, 702}},
      {"shrunk to the area", {860, 989}, {860, 300}, {0, 0, 1366, 742}, small, {253, 24, 860, 713}},
      {"never below its minimum", {860, 989}, {860, 860}, {0, 0, 1366, 742}, small, {253, 24, 860, 860}},
      {"pulled in from the right", {400, 200}, {0, 0}, {1200, 100, 400, 300}, small, {961, 159, 400, 200}},
      {"on a second screen", {400, 200}, {0, 0}, {2000, 0, 800, 600}, {1920, 0, 1280, 1024}, {2200, 209, 400, 200}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(placed_dialog_client(c.client, c.minimum, icewm, c.parent_frame, c.available), c.expected) << c.what;
}

}  // namespace
}  // namespace brilvane
