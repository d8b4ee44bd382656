// The user-interface port without a display: every question is answered with its default
// before it returns; the ticks of a list dialog with a root row; the question before a file is
// replaced; completions of an owner that is gone are dropped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/user_interface.h"

namespace tolvek {
namespace {

class RecordedHeadless : public ::testing::Test {
protected:
  // Quiet mode and the log sink are set before any test body runs, so every logged line is
  // recorded in order.
  RecordedHeadless() {
    ui.SetQuiet(true);
    ui.SetLogSink([this](const std::string& text) { logged.push_back(text); });
  }
  THeadlessUserInterface ui;
  std::vector<std::string> logged;
};

TEST_F(RecordedHeadless, EveryQuestionIsAnsweredWithItsDefaultBeforeItReturns) {
  std::vector<std::string> answers;
  // No file can be chosen without a display, so the answer is empty and is recorded as
  // "cancelled".
  ui.OpenFileDialog("Open", {}, "a.qvc", [&](std::optional<std::string> file) { answers.push_back(file.value_or("cancelled")); });
  // The text dialog's default answer is its initial text, "Axis 1".
  ui.TextDialog("Name", "Device name:", "Axis 1", [&](std::optional<std::string> text) { answers.push_back(text.value_or("cancelled")); });
  // The rows a, b and c carry ticks true, false and true, and the request ends with 2. The answer
  // returns the ticks unchanged and 2 as Chosen, which gives "x.x 2".
  TListDialogRequest request{"Choose", "Which?", {{"a", -1, true}, {"b", -1, false}, {"c", -1, true}}, true, "All", 2};
  ui.ListDialog(request, [&](std::optional<TListDialogAnswer> answer) {
    ASSERT_TRUE(answer.has_value());
    std::string text;
    for (bool tick : answer->Ticks) text += tick ? "x" : ".";
    answers.push_back(text + " " + std::to_string(answer->Chosen));
  });
  // ShowMessage asks nothing, so it adds only a log line and no answer.
  ui.ShowMessage("just so you know", TMsgDlgType::mtInformation);
  EXPECT_EQ(answers, (std::vector<std::string>{"cancelled", "Axis 1", "x.x 2"}));
  EXPECT_EQ(logged, (std::vector<std::string>{"Open: no file can be chosen without a display", "Name: Device name:",
                                              "Choose: Which?", "Information: just so you know"}));
}

TEST(ListTicks, TheRootTicksAllAndAnItemTicksTheRoot) {
  // What the user clicks (-1: the root), and the ticks afterwards ("root:items").
  const struct {
    const char* What;
    int Index;
    bool Ticked;
    const char* After;
  } clicks[] = {
      {"an item unticked leaves the root ticked", 1, false, "x:x.x"},
      {"the root unticks every item", -1, false, ".:..."},
      {"an item ticked ticks the root, not the others", 0, true, "x:x.."},
      {"the root ticks every item", -1, true, "x:xxx"},
      {"a row that is not there changes nothing", 3, false, "x:xxx"},
  };
  // The root and all three items start ticked. The clicks apply one after another, each to the
  // state the previous one left, so the expected texts form a chain.
  TListTicks ticks{true, {true, true, true}};
  for (const auto& click : clicks) {
    // Index 3 lies beyond the three items, so it changes nothing. Index -1 addresses the root and
    // sets every item to the same tick.
    ticks.Set(click.Index, click.Ticked);
    std::string text = ticks.All ? "x:" : ".:";
    for (bool tick : ticks.Items) text += tick ? "x" : ".";
    EXPECT_EQ(text, click.After) << click.What;
  }
}

TEST(ConfirmReplace, AsksOnlyForAFileThatExistsAndWritesOnlyOnYes) {
  // Answers every question with `answer` and keeps the texts.
  class TAnswering : public THeadlessUserInterface {
  public:
    void MessageBox(const std::string& text, TMsgDlgType, unsigned buttons, TMsgDlgButton defaultButton,
                    TButtonAnswer done) override {
      asked.push_back(text);
      EXPECT_EQ(buttons, static_cast<unsigned>(mbYes | mbNo));
      EXPECT_EQ(defaultButton, mbNo);
      done(answer);
    }
    TMsgDlgButton answer = mbNo;
    std::vector<std::string> asked;
  } ui;
  const std::string existing =
      (std::filesystem::temp_directory_path() / ("tolvek_replace_" + std::to_string(::getpid()))).string();
  // Writing one byte creates the file that counts as existing.
  std::ofstream(existing) << "x";
  const struct {
    const char* What;
    std::string File;
    TMsgDlgButton Answer;
    bool Replace;
    size_t Asked;
  } rows[] = {
      {"a new file needs no question", existing + ".new", mbNo, true, 0},
      {"an existing file and No", existing, mbNo, false, 1},
      {"an existing file and Yes", existing, mbYes, true, 2},
  };
  // The asked list grows across rows: 0 after the new file, then 1 and 2 after the two questions
  // about the existing file.
  for (const auto& row : rows) {
    ui.answer = row.Answer;
    std::optional<bool> replace;
    // The subclass answers synchronously, so replace is already set when it is checked.
    ConfirmReplace(ui, row.File, [&](bool given) { replace = given; });
    EXPECT_EQ(replace, row.Replace) << row.What;
    EXPECT_EQ(ui.asked.size(), row.Asked) << row.What;
  }
  // The question is the full path followed by a fixed sentence.
  EXPECT_EQ(ui.asked.back(), existing + " already exists.\nDo you want to replace it?");
  std::filesystem::remove(existing);
}

TEST(AnswerGuard, DropsTheAnswersOfAnOwnerThatIsGone) {
  int calls = 0;
  std::function<void(int)> late;
  {
    TAnswerGuard guard;
    std::function<void(int)> answer = guard.Guard([&](int value) { calls += value; });
    answer(1);
    // The copy outlives the guard that wrapped it.
    late = answer;
  }
  // The guard is gone, so this call does not reach the lambda and calls stays at 1.
  late(10);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tolvek
