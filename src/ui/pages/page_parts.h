#pragma once
// Parts the music, palette and scene pages share: a page whose top section (the part above the
// preview card, aligned across the three pages) has a vertical layout of its own, and the preview
// card (title, strip, track line) that one set of style-sheet rules draws alike on every page.
// GUI thread only; the parts are made without a parent and adopted by the page's layout.
#include <QString>

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace brilvane {

class SceneStripPreview;

struct PageWithTopSection {
  QWidget* page = nullptr;
  QVBoxLayout* layout = nullptr;      // margins 0, the given spacing
  QWidget* top = nullptr;             // child of the page
  QVBoxLayout* top_layout = nullptr;  // margins 0, the given spacing
};

PageWithTopSection make_page_with_top_section(int spacing);

struct PreviewCardParts {
  QFrame* card = nullptr;  // "scene_preview_card"; margins 9, 6, 9, 6, spacing 3
  QLabel* title = nullptr;  // "scene_preview_title"
  SceneStripPreview* strip = nullptr;
  QLabel* track = nullptr;  // "scene_preview_track", empty
};

// The card with its three lines in order; the caller sets the card's height and the lines' details.
PreviewCardParts make_preview_card(const QString& title);

}  // namespace brilvane
