// The main window's install gear: the dialog runs over the window to its end and the strip is
// handed back, at every opening with the dialog the window keeps; without a controller only the
// warning comes up.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <vector>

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

    std::vector<QPointer<ControllerInstallDialog>> ran;  // each opening's dialog, over the window
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<ControllerInstallDialog*>(QApplication::activeModalWidget());
      if (dialog != nullptr && dialog->entered()) {
        if (dialog->parentWidget() == w.window.get()) ran.push_back(dialog);
        dialog->close();
      }
    });
    closer.start(20);
    for (int opening = 0; opening < 2; ++opening) {
      w->_open_controller_install_dialog();
      ASSERT_EQ(ran.size(), static_cast<size_t>(opening + 1)) << "the dialog ran over the window";
      EXPECT_EQ(strip.status->text(), QStringLiteral("On")) << "the cards show the controller";
      EXPECT_EQ(strip.detail->fullText(), QStringLiteral("Version 1.2.3"));
      EXPECT_FALSE(w.controller().send_install_test_frame_once()) << "the strip was handed back";
    }
    EXPECT_TRUE(ran[0] && ran[0] == ran[1]) << "the window keeps its dialog between openings";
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
