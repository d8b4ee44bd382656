// The "PrintService" script class on a printer of fixed metrics: documents made, refused and
// printed, sections, fonts and alignment, and the printer dialog answering later.
#include "scripthost/print_script_class.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../tasks/task_fixture.h"
#include "plot/pl_printer.h"

namespace tolvek {
namespace {

// A printer of 12.5 pixels per millimetre (a document unit is exactly 1/8 pixel) whose fonts are as many pixels tall as their point
// size and whose characters are half as wide as tall; it writes down what it is asked to do.
class TRecordingPrinter : public TPLPrinter, public TPLCanvas {
public:
  std::vector<std::string>* log;
  explicit TRecordingPrinter(std::vector<std::string>* log) : log(log) {}

  TPLPrinterGeometry Geometry() const override { return {2625, 3712, 210, 297, 2625, 3712, 0, 0}; }
  TPLCanvas& Canvas() override { return *this; }
  void BeginDoc() override { log->push_back("begin"); }
  void NewPage() override { log->push_back("newpage"); }
  void EndDoc() override { log->push_back("end"); }
  void Abort() override { log->push_back("abort"); }

  int PixelsPerInchX() const override { return 72; }
  int PixelsPerInchY() const override { return 72; }
  void SelectFont(const std::string& name, int pointSize, unsigned style) override {
    points_ = pointSize;
    font_ = name + "/" + std::to_string(pointSize) + "/" + std::to_string(style);
  }
  TPLFontMetrics FontMetrics() override { return {points_, points_ * 3 / 4, points_ / 4, 0}; }
  TPLSize TextExtent(std::string_view text) override { return {static_cast<int>(text.size()) * points_ / 2, points_}; }
  void SetTextColor(TPLColor) override {}
  void TextOut(int x, int y, std::string_view text) override {
    log->push_back(std::string(text) + " " + font_ + " " + std::to_string(x) + "," + std::to_string(y));
  }
  void SelectPen(int, TPLColor, TPLPenStyle) override {}
  void MoveTo(int, int) override {}
  void LineTo(int, int) override {}
  void FillRect(const TPLRect&, TPLColor) override {}
  void PushClip(const TPLRect&) override {}
  void PopClip() override {}

private:
  int points_ = 1;
  std::string font_;
};

// Answers the dialog at once, or keeps the answer for the test to give.
class TFakePrinterFactory : public TPLPrinterFactory {
public:
  std::vector<std::string> log;
  bool answerAtOnce = true;
  bool cancel = false;
  std::function<void(std::unique_ptr<TPLPrinter>)> pending;

  void ChoosePrinter(std::function<void(std::unique_ptr<TPLPrinter>)> done) override {
    log.push_back("dialog");
    if (!answerAtOnce) {
      pending = std::move(done);
      return;
    }
    done(cancel ? nullptr : std::make_unique<TRecordingPrinter>(&log));
  }
};

class PrintScriptTest : public TaskFixture {
protected:
  void SetUp() override {
    TaskFixture::SetUp();
    storage_->AnnounceScriptClass("PrintService", std::make_shared<TPrintScriptClass>());
  }
  void TearDown() override {
    SetPrinterFactory(nullptr);
    TaskFixture::TearDown();
  }
  TFakePrinterFactory factory;
};

TEST_F(PrintScriptTest, WithoutAPrinterOrADocument) {
  const struct {
    const char* what;
    bool installed;
    bool cancel;
    const char* script;
    const char* result;
  } cases[] = {
      {"headless: no printer", false, false, "Create:PrintService /p exch def p.CreateDoc", "#0"},
      {"dialog cancelled", true, true, "Create:PrintService /p exch def p.CreateDoc", "#0"},
      {"text without a document", true, false, "Create:PrintService /p exch def 'x' p.AddText",
       "error: PrintService: no document"},
      {"printing without a document", true, false, "Create:PrintService /p exch def p.FinishPrint",
       "error: PrintService: no document"},
      {"destroying without a document", true, false, "Create:PrintService /p exch def p.DestroyDoc",
       "error: PrintService: no document"},
      {"a second CreateDoc keeps the document", true, false,
       "Create:PrintService /p exch def p.CreateDoc p.CreateDoc 'a' 400 0 p.CreateFont", "#1 #0 0"},
      {"fonts are renumbered after ClearFont", true, false,
       "Create:PrintService /p exch def p.CreateDoc 'A' 100 0 p.CreateFont 'B' 100 0 p.CreateFont p.ClearFont "
       "'C' 100 0 p.CreateFont",
       "#1 0 1 1"},
      {"after DestroyDoc a new one can be made", true, false,
       "Create:PrintService /p exch def p.CreateDoc p.DestroyDoc p.CreateDoc", "#1 #1"},
  };
  for (const auto& c : cases) {
    factory.cancel = c.cancel;
    SetPrinterFactory(c.installed ? &factory : nullptr);
    EXPECT_EQ(RunContext(c.script), c.result) << c.what;
  }
}

TEST_F(PrintScriptTest, PrintsSectionsInTheirFontsAndAlignment) {
  SetPrinterFactory(&factory);
  std::string script =
      "Create:PrintService /p exch def p.CreateDoc pop "
      "'Sans' 400 1 p.CreateFont pop 'Mono' 200 272 p.CreateFont pop "
      "'body  words' p.AddText 1 p.SetFont 'ab' p.AddWord "
      "0 p.SetSection 2 p.SetHorzAlign 'head' p.AddText "
      "2 p.SetSection 1 p.SetFont 'foot' p.AddText "
      "5 p.SetSection 1 p.AddTabs 'tabbed' p.AddText "
      "p.BeginPrint p.FinishPrint";
  EXPECT_EQ(RunContext(script), "");
  // Fonts of 400 and 200 units are 50 and 25 pixels. Margins 1000 (125 pixels), gaps 500:
  // the header right-aligned in the 19000 wide text area, the footer on the bottom margin,
  // the body below the header (400) and its gap; words of a line share the baseline; section
  // 5 is the body, where the tab after "ab" (ending on 2400) goes on to the next multiple of
  // the default width 400.
  std::vector<std::string> expected = {
      "dialog",
      "begin",
      "head Sans/50/1 2400,125",
      "foot Mono/25/272 125,3562",
      "body Sans/50/1 125,237",
      "words Sans/50/1 250,237",
      "ab Mono/25/272 400,256",
      "tabbed Mono/25/272 475,256",
      "end",
  };
  EXPECT_EQ(factory.log, expected);
}

TEST_F(PrintScriptTest, AFontIndexThatNamesNoFontFailsWhenPrinted) {
  SetPrinterFactory(&factory);
  EXPECT_EQ(RunContext("Create:PrintService /p exch def p.CreateDoc pop 'x' p.AddText p.BeginPrint p.FinishPrint"),
            "error: TPLText.GetFont: font index error");
  EXPECT_EQ(factory.log.back(), "abort") << "the half-printed document is not left open";
}

TEST_F(PrintScriptTest, ScriptWaitsForTheDialog) {
  SetPrinterFactory(&factory);
  factory.answerAtOnce = false;
  auto task = Task("Create:PrintService /p exch def p.CreateDoc 'x' 400 0 p.CreateFont");
  task->Start();
  ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(factory.pending); }));
  EXPECT_TRUE(task->IsBusy()) << "the script waits while the dialog is open";
  factory.pending(std::make_unique<TRecordingPrinter>(&factory.log));
  Finish(*task);
  EXPECT_EQ(task->GetErrorText(), "");
  EXPECT_EQ(StackText(*task->GetContext()), "#1 0");
}

TEST_F(PrintScriptTest, DialogAnsweredAfterTheScriptEndedIsIgnored) {
  SetPrinterFactory(&factory);
  factory.answerAtOnce = false;
  {
    auto task = Task("Create:PrintService /p exch def p.CreateDoc");
    task->Start();
    ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(factory.pending); }));
    task->Abort();
    Finish(*task);
  }
  factory.pending(std::make_unique<TRecordingPrinter>(&factory.log));
  EXPECT_EQ(factory.log, (std::vector<std::string>{"dialog"}));
}

}  // namespace
}  // namespace tolvek
