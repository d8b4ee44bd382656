// The Qt application of the plot tests, made once per process on the offscreen platform.
#pragma once

#include <QApplication>

namespace tolvek::test {

inline QApplication& PlotApplication() {
  static QApplication* application = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_ui_plot";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *application;
}

}  // namespace tolvek::test
