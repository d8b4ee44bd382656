// The one QApplication of a window test program, made on first use. Without a platform chosen
// it runs on Qt's offscreen platform, so the suites need no display. `name` becomes the
// program's argv[0] (Qt derives the application name from it). GUI thread only; never freed:
// Qt's own objects outlive the tests.
#pragma once

#include <QApplication>
#include <string>

namespace tolvek::testing {

inline QApplication& OffscreenApplication(const char* name) {
  static QApplication* application = [name] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::string program = name;
    static int argc = 1;
    static char* argv[] = {program.data(), nullptr};
    return new QApplication(argc, argv);
  }();
  return *application;
}

}  // namespace tolvek::testing
