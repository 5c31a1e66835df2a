#pragma once
// One device card of the right panel, as the card builder registers it in the window's
// `_device_cards`. The pointers do not own: the card's widgets belong to the card through Qt's
// parent tree, and the card to the window. GUI thread only.
#include <string>

class QLabel;
class QToolButton;

namespace brilvane {

class CardFrame;
class FitTextLabel;

struct DeviceCardEntry {
  std::string title_key;  // "device_" followed by the card key
  CardFrame* card = nullptr;
  FitTextLabel* title = nullptr;
  QLabel* status = nullptr;
  FitTextLabel* detail = nullptr;
  bool show_detail = false;
  QToolButton* install_btn = nullptr;  // the installation gear, on the monitor strip card only
};

}  // namespace brilvane
