// The user-interface port on Qt: a box raised inside a task slice or on another thread neither
// waits nor stalls the scheduler, and answers its default button; the private clipboard
// format round-trips, also from another thread.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <algorithm>
#include <future>
#include <thread>

#include "kernel/scheduler.h"
#include "kernel/task.h"
#include "ui/platform/qt_main_loop.h"
#include "ui/platform/qt_user_interface.h"
#include "ui_fixture.h"

namespace tolvek {
namespace {

using testing::RunUntil;

class QtUserInterface : public ::testing::Test, private testing::TQtApplicationFirst {
protected:
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (QWidget* box : ui.OpenBoxes()) texts.push_back(static_cast<QMessageBox*>(box)->text().toStdString());
    std::sort(texts.begin(), texts.end());
    return texts;
  }

  TQtMainLoop loop;
  TMxScheduler scheduler{&loop};
  TQtUserInterface ui{loop};
};

TEST_F(QtUserInterface, QuestionsFromASliceOrAnotherThreadAnswerTheirDefaultAtOnce) {
  TMsgDlgButton fromSlice = mbOK;
  int slices = 0;
  TMxTask task(scheduler);
  task.OnExecute = [&](TMxTask& t) {
    if (++slices == 1) fromSlice = ui.MessageBox("from a slice", TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo);
    if (slices == 3) t.Terminate();
  };
  task.Start();
  ASSERT_TRUE(RunUntil([&] { return slices == 3; }, 5000)) << "the scheduler went on while the box is open";
  EXPECT_EQ(fromSlice, mbNo);

  auto answer = std::async(std::launch::async, [&] {
    return ui.MessageBox("from a thread", TMsgDlgType::mtWarning, mbAbort | mbRetry | mbIgnore, mbRetry);
  });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(answer.get(), mbRetry);
  ASSERT_TRUE(RunUntil([&] { return BoxTexts().size() == 2; }, 5000));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"from a slice", "from a thread"}));

  // A box with nothing to choose never waits either.
  EXPECT_EQ(ui.MessageBox("just so you know", TMsgDlgType::mtInformation, mbOK, mbOK), mbOK);
  EXPECT_EQ(BoxTexts().size(), 3u);
}

TEST_F(QtUserInterface, ThePrivateClipboardFormatRoundTrips) {
  const std::string format = "ZuvivavOvo ESD";
  ui.SetClipboardText(format, "[D /Name 'x' ]");
  EXPECT_EQ(ui.GetClipboardText(format), "[D /Name 'x' ]");
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("ZuvivavOvo ESD"));
  EXPECT_EQ(ui.GetClipboardText("another format"), std::nullopt);

  auto fromThread = std::async(std::launch::async, [&] { return ui.GetClipboardText(format); });
  ASSERT_TRUE(RunUntil([&] { return fromThread.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
  EXPECT_EQ(fromThread.get(), "[D /Name 'x' ]");
}

}  // namespace
}  // namespace tolvek
