#pragma once
// The face of the install dialog's painted texts and status line: the Windows UI face where it is
// installed, else the faces the setup script installs, so every language renders the same on every
// machine. Latin and Cyrillic come from DejaVu Sans (the CJK faces' own Latin punctuation is full
// width); each glyph it lacks comes from the CJK faces after it. GUI thread.
#include <QFont>
#include <QStringList>

namespace brilvane {

inline QFont install_text_font(int point_size, QFont::Weight weight) {
  QFont font;
  font.setFamilies(
      {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei"),
       QStringLiteral("Noto Sans CJK SC")});
  font.setPointSize(point_size);
  font.setWeight(weight);
  return font;
}

}  // namespace brilvane
