#pragma once
// One dialog kept between the openings of a window's button: every dialog made and destroyed
// leaves Qt's style-sheet and pixmap caches holding a little of it for good, so the window keeps
// the one it made and sets it afresh at each opening. GUI thread only.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "ui/text/text_table.h"
#include "utils/json_convert.h"

namespace brilvane {

// The dialog for one opening over `parent` in the language `text`, showing `values`: the one in
// `kept` set afresh with `reopen(values)` when it belongs to `parent` and `text`; otherwise a new
// one from `make()` (one kept for another parent or language is deleted), which stays in `kept`
// for the next opening. `Dialog` names its language `_t`. Without a parent nothing could keep the
// dialog: `unowned` then holds it, for this opening alone.
template <class Dialog, class Make>
Dialog& dialog_for_opening(QPointer<Dialog>& kept, std::unique_ptr<Dialog>& unowned, QWidget* parent,
                           const TextTable& text, const Json& values, Make make) {
  if (kept && (kept->parentWidget() != parent || &kept->_t != &text)) delete kept.data();
  if (kept) {
    kept->reopen(values);
    return *kept;
  }
  std::unique_ptr<Dialog> made = make();
  kept = made.get();
  if (parent) made.release();  // the parent owns it
  else unowned = std::move(made);
  return *kept;
}

}  // namespace brilvane
