/*
 * Builds the start-up window and updates its progress. The child widgets hang from the window
 * through their parents, so Qt frees title, msg and bar with it and the public pointers own
 * nothing. The style sheet finds the window by its object name, so the two must match.
 */
#include "ui/startup/startup_splash.h"

#include <QFont>
#include <QFrame>
#include <QVBoxLayout>
#include <algorithm>

#include "utils/build_info.h"

namespace brilvane {
namespace {

// The QLabel font rules win over setFont in the constructor, so the labels' size is changed here.
// The chunk's radius of 7px is the bar's 8px less its 1px border.
constexpr const char* SPLASH_STYLE =
    "QWidget#startup_splash { background: rgba(16,20,36,0.96); border: 1px solid rgba(180,200,255,0.35); "
    "border-radius: 12px; }\n"
    "QLabel { color: #f0f4ff; font-family: 'Microsoft YaHei UI', 'Microsoft YaHei', 'PingFang SC', "
    "'SimHei', 'Segoe UI'; font-size: 14px; }\n"
    "QProgressBar { border: 1px solid rgba(255,255,255,0.25); border-radius: 8px; background: "
    "rgba(255,255,255,0.10); height: 16px; color: #ffffff; text-align: center; }\n"
    "QProgressBar::chunk { background: #2f9bff; border-radius: 7px; }";

}  // namespace

StartupSplash::StartupSplash(const SplashTexts& text_map) {
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(420, 140);
  setObjectName("startup_splash");

  auto* outer = new QVBoxLayout(this);
  // Of 420 by 140 pixels the margins leave 388 by 108 for the frame.
  outer->setContentsMargins(16, 16, 16, 16);
  outer->setSpacing(10);
  auto* frame = new QFrame(this);
  outer->addWidget(frame);
  auto* inner = new QVBoxLayout(frame);
  inner->setContentsMargins(0, 0, 0, 0);

  QFont font;
  font.setFamilies({"Microsoft YaHei UI", "Microsoft YaHei", "PingFang SC", "SimHei", "Segoe UI"});
  font.setPointSize(14);

  title = new QLabel(QString::fromStdString(splash_entry(text_map, "title", std::string(APP_NAME))), frame);
  msg = new QLabel(QString::fromStdString(splash_entry(text_map, "starting", "Starting...")), frame);
  title->setFont(font);
  msg->setFont(font);
  bar = new QProgressBar(frame);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(true);
  inner->addWidget(title);
  inner->addWidget(msg);
  inner->addWidget(bar);
  setStyleSheet(SPLASH_STYLE);
}

void StartupSplash::set_progress(int value, const QString& text) {
  // Clamped because QProgressBar ignores a value outside its range: 120 would leave the bar where
  // it was instead of filling it to 100.
  bar->setValue(std::max(0, std::min(100, value)));
  msg->setText(text);
}

}  // namespace brilvane
