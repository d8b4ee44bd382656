// "LogMemo": what a script sets is what it reads back; without windows each logged line goes to
// standard output; after "Close" every method still takes its operands and answers empty values;
// closing the window aborts the script only while the script that asked for it runs.
#include "scripthost/log_memo_script_class.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../tasks/task_fixture.h"

namespace tolvek {
namespace {

// A window that remembers the last one made, so that a test can close it as a user would.
class TRecordingWindow : public TLogMemoWindow {
public:
  static TRecordingWindow*& Last() {
    static TRecordingWindow* last = nullptr;
    return last;
  }
  TRecordingWindow() { Last() = this; }
  ~TRecordingWindow() override {
    if (Last() == this) Last() = nullptr;
  }
  void UserCloses() {
    if (OnUserClose) OnUserClose();
  }
  // A window that remains stays for the test to look at (and to delete).
  void LetGo(bool remain) override {
    remained = remain;
    if (!remain) delete this;
  }
  bool remained = false;
};

class LogMemoTest : public TaskFixture {
protected:
  void SetUp() override {
    TaskFixture::SetUp();
    storage_->AnnounceScriptClass("LogMemo", std::make_shared<TLogMemoScriptClass>());
  }
  void TearDown() override {
    SetLogMemoWindowFactory(nullptr);
    TaskFixture::TearDown();
  }
  std::string Run(const std::string& script) { return RunContext("Create:LogMemo /m exch def " + script); }
};

TEST_F(LogMemoTest, WhatIsSetReadsBack) {
  EXPECT_EQ(Run("m.GetCaption 'Download' m.SetCaption m.GetCaption "
                "'Arial' m.SetFontName m.GetFontName 12 m.SetFontSize m.GetFontSize "
                "'xbiz' m.SetFontStyle m.GetFontStyle 'suib' m.SetFontStyle m.GetFontStyle "
                "300 200 m.SetSize m.GetSize 10 20 m.SetPosition m.GetPosition 255 m.SetFontColor m.GetFontColor"),
            "'Script window' 'Download' 'Arial' 12 'BI' 'BIUS' 300 200 10 20 255");
}

TEST_F(LogMemoTest, LinesGoToStandardOutputWithoutWindows) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Run("'erasing' m.Log 'writing' m.Log ' done' m.AddToLine 'Writing' m.SetActionText 40 m.SetProgress"), "");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "erasing\nwriting\n");
}

TEST_F(LogMemoTest, AfterCloseEveryMethodTakesItsOperandsAndAnswersEmptyValues) {
  EXPECT_EQ(Run("m.Close 'x' m.Log 'c' m.SetCaption m.GetCaption 5 m.SetFontSize m.GetFontSize "
                "1 2 m.SetSize m.GetSize 3 4 m.SetPosition m.GetPosition #1 m.ShowProgressPanel "
                "'a' m.SetActionText 7 m.SetProgress #1 m.AbortScriptOnWindowClose 'y' m.AddToLine "
                "#1 m.SetUseRichEdit 9 m.SetFontColor m.GetFontColor m.GetFontStyle m.Close"),
            "'' 0 0 0 0 0 0 ''");
}

TEST_F(LogMemoTest, ClosingTheWindowHidesItAndRemainKeepsItAfterTheObject) {
  SetLogMemoWindowFactory([] { return new TRecordingWindow(); });
  auto object = std::make_unique<TLogMemoScriptObject>();
  TRecordingWindow* window = TRecordingWindow::Last();
  ASSERT_NE(window, nullptr);
  window->SetVisible(true);
  // No script asked to be aborted: the user's close only hides the window.
  window->UserCloses();
  EXPECT_FALSE(window->Visible());
  object->Remain();
  object.reset();
  ASSERT_EQ(TRecordingWindow::Last(), window) << "a remaining window outlives its object";
  EXPECT_TRUE(window->remained);
  EXPECT_FALSE(window->OnUserClose) << "the object it would call is gone";
  delete window;

  object = std::make_unique<TLogMemoScriptObject>();
  object->Close();
  EXPECT_EQ(TRecordingWindow::Last(), nullptr) << "Close lets the window go";
  EXPECT_EQ(object->Window(), nullptr);
}

}  // namespace
}  // namespace tolvek
