// The main window's install gear: the dialog runs over the window to its end and the strip is
// handed back; without a controller only the warning comes up.
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>
#include <QTimer>

#include "ui/dialogs/controller_install_dialog.h"
#include "ui/dialogs/install_dialog_rig.h"
#include "ui/widgets/fit_text_label.h"
#include "ui/widgets/widget_probe.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

TEST(InstallDialogOpening, GearRunsTheDialogThenRefreshesTheCards) {
  BRILVANE_WIDGET_TEST([] {
    test::TestWindow w;
    auto ambient = std::make_shared<SimulatedAmbientController>("/dev/amb");
    w.made.hid_bus->attach(ambient);
    w.controller().discover_devices();
    const DeviceCardEntry& strip = w->_device_cards.at("monitor_strip");

    bool ran = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<ControllerInstallDialog*>(QApplication::activeModalWidget());
      if (dialog != nullptr && dialog->entered()) {
        ran = dialog->parentWidget() == w.window.get();
        dialog->close();
      }
    });
    closer.start(20);
    w->_open_controller_install_dialog();
    EXPECT_TRUE(ran) << "the dialog ran over the window";
    EXPECT_EQ(strip.status->text(), QStringLiteral("On")) << "the cards show the controller";
    EXPECT_EQ(strip.detail->fullText(), QStringLiteral("Version 1.2.3"));
    EXPECT_FALSE(w.controller().send_install_test_frame_once()) << "the strip was handed back";
  });
}

TEST(InstallDialogOpening, GearWithoutAControllerOnlyWarns) {
  BRILVANE_WIDGET_TEST([] {
    test::TestWindow w;
    test::MessageBoxCatcher warning;
    w->_open_controller_install_dialog();
    EXPECT_EQ(warning.title, QStringLiteral("Light Strip Installation"));
    EXPECT_EQ(warning.text, QStringLiteral("Monitor lightstrip controller is not connected."));
  });
}

}  // namespace
}  // namespace brilvane
