#pragma once
// A device card: a frame that acts as a button. A press of any mouse button anywhere on the card
// (its labels and icon included, which leave presses to their parents) reports the card's key;
// a press on a push or tool button inside the card stays with that button. GUI thread only.
#include <QFrame>
#include <QString>
#include <functional>

namespace brilvane {

class CardFrame : public QFrame {
 public:
  using ClickCallback = std::function<void(const QString& card_key)>;

  // Keeps both; the cursor over the card (and over children without a cursor of their own) is
  // the pointing hand. Normally built without a parent: the owner's layout adopts it.
  CardFrame(QString card_key, ClickCallback on_click, QWidget* parent = nullptr);

  const QString& card_key() const { return _card_key; }

 protected:
  // Reports the key first, then hands the press to QFrame, which leaves it unaccepted so it
  // travels on to the card's parents. A double click arrives here too and reports twice.
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QString _card_key;
  ClickCallback _on_click;
};

}  // namespace brilvane
