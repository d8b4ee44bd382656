// The desktop log window behind the log window manager: caption, lines, the "&Abort" button and
// the window going when the manager lets it go.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include "devices/log_window_manager.h"
#include "ui/app/log_window.h"
#include "ui_fixture.h"

namespace tolvek {
namespace {

QWidget* TopLevel(const QString& caption) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->windowTitle() == caption) return widget;
  return nullptr;
}

TEST(LogWindowTest, AbortCallsTheOwnersCallbackAndTheManagerClosesTheWindow) {
  testing::TestApplication();
  int aborts = 0;
  TLogWindowManager manager(NewQtLogWindow);
  TLogWindow* window = manager.OpenLogWindow("Save", [&] { ++aborts; });
  EXPECT_EQ(window->Caption(), "Save");
  QWidget* widget = TopLevel("Save");
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->isVisible());

  manager.AddLine(window, "module 1 saved");
  manager.AddLine(window, "module 2 saved");
  EXPECT_EQ(widget->findChild<QPlainTextEdit*>()->toPlainText(), "module 1 saved\nmodule 2 saved");

  auto* abort = widget->findChild<QPushButton*>("abortButton");
  ASSERT_NE(abort, nullptr);
  EXPECT_EQ(abort->text(), "&Abort");
  abort->click();
  EXPECT_EQ(aborts, 1);

  // Closed by the user it only hides: the operation still writes into it.
  widget->close();
  EXPECT_EQ(TopLevel("Save"), widget);
  manager.AddLine(window, "module 3 saved");
  window->Show();
  EXPECT_TRUE(widget->isVisible());

  manager.CloseLogWindow(window);
  EXPECT_EQ(TopLevel("Save"), nullptr);
}

}  // namespace
}  // namespace tolvek
