#pragma once
// Qt's offscreen platform with one screen of a given size, described in a file that lives as long
// as this object: `platform()` is the plug-in argument for an application child.
#include <unistd.h>

#include <QSize>
#include <filesystem>
#include <fstream>
#include <string>

namespace brilvane::test {

class OffscreenScreen {
 public:
  explicit OffscreenScreen(QSize size)
      : file_(std::filesystem::temp_directory_path() /
              ("offscreen_screen_" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + "_" +
               std::to_string(::getpid()) + ".json")) {
    std::ofstream(file_) << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": )" << size.width()
                         << R"(, "height": )" << size.height() << R"(, "logicalDpi": 96, "dpr": 1}]})";
  }
  ~OffscreenScreen() { std::filesystem::remove(file_); }
  OffscreenScreen(const OffscreenScreen&) = delete;
  OffscreenScreen& operator=(const OffscreenScreen&) = delete;

  std::string platform() const { return "offscreen:configfile=" + file_.string(); }

 private:
  std::filesystem::path file_;
};

}  // namespace brilvane::test
