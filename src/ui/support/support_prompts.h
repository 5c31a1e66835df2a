#pragma once
// The modal message boxes and desktop hand-overs of the support tools behind one interface, so the
// tools are tested without boxes that wait for a user (tests record what would be shown). Every
// box is modal to its window alone (the tray keeps its menu) and stands over the newest dialog or
// box open over `parent` (`box_parent`), so a box that a dialog of the window asked for stays above
// that dialog. GUI thread only.
#include <QString>
#include <QUrl>
#include <memory>

class QMessageBox;
class QWidget;

namespace brilvane {

class SupportPrompts {
 public:
  virtual ~SupportPrompts() = default;
  virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
  // Yes and No; true only for Yes (closing the box counts as No).
  virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
  // A box whose text the user can select and copy, information or warning styled, in the support
  // tools' dark look.
  virtual void selectable_report(QWidget* parent, const QString& title, const QString& text, bool ok) = 0;
  // Hands a web address or a local folder to the desktop's opener (browser, file manager); false
  // when the desktop refuses.
  virtual bool open_url(const QUrl& url) = 0;
};

// The real ones: QMessageBox and QDesktopServices.
class DesktopPrompts : public SupportPrompts {
 public:
  void information(QWidget* parent, const QString& title, const QString& text) override;
  void warning(QWidget* parent, const QString& title, const QString& text) override;
  void critical(QWidget* parent, const QString& title, const QString& text) override;
  bool question(QWidget* parent, const QString& title, const QString& text) override;
  void selectable_report(QWidget* parent, const QString& title, const QString& text, bool ok) override;
  bool open_url(const QUrl& url) override;
};

// The box of `selectable_report`, window-modal over `box_parent(parent)` and not yet shown: the
// text selectable by mouse, an information or warning icon, one OK button, the support tools' dark
// look.
std::unique_ptr<QMessageBox> make_report_box(QWidget* parent, const QString& title, const QString& text, bool ok);

// The process's one DesktopPrompts.
SupportPrompts& desktop_prompts();

}  // namespace brilvane
