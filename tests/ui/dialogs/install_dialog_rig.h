#pragma once
// The install dialog's test rig: a controller that found a simulated ambient controller on its
// bus (firmware 1.2.3, 31 x 17 LEDs on three edges, position 8, user layout allowed), and waits
// that keep the Qt event loop turning. Use inside an offscreen application child.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "support/app_controller_peer.h"
#include "ui/event_loop.h"
#include "support/simulated_ambient_controller.h"
#include "transport/protocol_constants.h"

namespace brilvane::test {

struct InstallDialogRig {
  explicit InstallDialogRig(testing::TestControllerSetup setup = {}) : c(testing::make_test_controller(std::move(setup))), peer(*c) {
    c.hid_bus->attach(ambient);
    c->discover_devices();
  }

  // The values the controller was sent for one configuration command, in order.
  std::vector<int> written(uint8_t command) const {
    std::vector<int> values;
    for (const AmbientMessage& request : ambient->requests())
      if (request.command == command && !request.payload.empty()) values.push_back(request.payload[0]);
    return values;
  }
  // Colour-segment reports the controller received.
  size_t colour_reports() const {
    size_t count = 0;
    for (const AmbientMessage& request : ambient->requests())
      if (request.command == AMBIENT_CMD_DATA_FIRST || request.command == AMBIENT_CMD_DATA_SECOND) ++count;
    return count;
  }
  // Whether the controller still holds install mode (a direct test frame goes out only then).
  bool install_mode_active() { return c->send_install_test_frame_once(); }

  testing::TestController c;
  AppControllerTestPeer peer;
  std::shared_ptr<SimulatedAmbientController> ambient = std::make_shared<SimulatedAmbientController>("/dev/amb");
};

// Accepts each message box that comes up modally while it lives, keeping the last one's title and
// text.
class MessageBoxCatcher {
 public:
  MessageBoxCatcher() {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        title = box->windowTitle();
        text = box->text();
        box->accept();
      }
    });
    poll_.start(20);
  }

  QString title;
  QString text;

 private:
  QTimer poll_;
};

}  // namespace brilvane::test
