/*
 * Builds the bare Qt widgets of a mode page's frame and of its preview card and hands back plain
 * pointers, leaving the caller to place and size them.
 */
#include "ui/pages/page_parts.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/widgets/scene_strip_preview.h"

namespace brilvane {

PageWithTopSection make_page_with_top_section(int spacing) {
  PageWithTopSection parts;
  parts.page = new QWidget;
  parts.layout = new QVBoxLayout(parts.page);
  parts.layout->setContentsMargins(0, 0, 0, 0);
  parts.layout->setSpacing(spacing);
  // A child of the page but not yet in its layout: the caller has to add it, or nothing positions
  // it.
  parts.top = new QWidget(parts.page);
  parts.top_layout = new QVBoxLayout(parts.top);
  parts.top_layout->setContentsMargins(0, 0, 0, 0);
  parts.top_layout->setSpacing(spacing);
  return parts;
}

PreviewCardParts make_preview_card(const QString& title) {
  PreviewCardParts parts;
  parts.card = new QFrame;
  parts.card->setObjectName("scene_preview_card");
  auto* layout = new QVBoxLayout(parts.card);
  layout->setContentsMargins(9, 6, 9, 6);
  layout->setSpacing(3);
  // Made without a parent; addWidget below hands it to the card, which then owns it.
  parts.title = new QLabel(title);
  parts.title->setObjectName("scene_preview_title");
  parts.strip = new SceneStripPreview(parts.card);
  parts.track = new QLabel(QString());
  parts.track->setObjectName("scene_preview_track");
  layout->addWidget(parts.title, 0);
  layout->addWidget(parts.strip, 0);
  layout->addWidget(parts.track, 0);
  return parts;
}

}  // namespace brilvane
