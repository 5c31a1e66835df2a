/*
 * Shows the driver step's message boxes through with_application, which runs a box inside the
 * existing Qt application or a temporary one. The temporary one is gone when the call returns, so
 * the program can create its real application afterwards; Qt allows one at a time.
 */
#include "ui/startup/startup_message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <functional>
#include <stdexcept>

namespace brilvane {
namespace {

bool display_reachable() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

template <typename Box>
auto with_application(Box&& box) {
  if (QCoreApplication::instance()) return box();
  // Checked first because QApplication ends the process when it cannot open a display, and a
  // caller could not catch that.
  if (!display_reachable()) throw std::runtime_error("no display to show a message box on");
  // QApplication keeps using argc and argv, so they are declared before it and outlive it.
  int argc = 1;
  char name[] = "brilvane";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  return box();
}

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

bool ask_pawnio_install() {
  return with_application([] {
    // Only Yes gives true; closing the box counts as No.
    return QMessageBox::question(
               nullptr, text(STARTUP_BOX_CAPTION),
               text("检测到当前系统未安装 PawnIO 驱动。\n这会影响 IIC / OpenRGB 相关设备控制，但 USB-HID "
                    "灯带仍可继续使用。\n\n是否现在安装 PawnIO 驱动？\n选择“是”开始安装，选择“否”跳过并继续启动程序。"),
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  });
}

void show_pawnio_installed() {
  with_application([] {
    QMessageBox::information(nullptr, text(STARTUP_BOX_CAPTION),
                             text("PawnIO 驱动已安装完成。\n程序将自动重启以完成初始化。"));
  });
}

void show_pawnio_not_detected() {
  with_application([] {
    QMessageBox::warning(nullptr, text(STARTUP_BOX_CAPTION),
                         text("未检测到 PawnIO 安装完成。\n你可以稍后在程序内通过“检测环境 / 一键修复”再次安装。"));
  });
}

}  // namespace brilvane
