// The Qt application of the plot tests, made once per process on the offscreen platform.
#pragma once

#include <QApplication>

#include "../support/offscreen_application.h"

namespace tolvek::test {

inline QApplication& PlotApplication() { return testing::OffscreenApplication("test_ui_plot"); }

}  // namespace tolvek::test
