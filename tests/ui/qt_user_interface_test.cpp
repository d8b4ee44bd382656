// The user-interface port on Qt: a question returns at once and the scheduler goes on while its
// dialog is open; the answer comes on the GUI thread when the user clicks, closes the dialog, or
// the dialog goes with its window; the list dialog's ticks; dialogs dropped at the end answer
// nobody; the private clipboard format round-trips, also from another thread.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <future>
#include <thread>

#include "kernel/scheduler.h"
#include "kernel/task.h"
#include "ui/platform/qt_list_dialog.h"
#include "ui/platform/qt_main_loop.h"
#include "ui/platform/qt_user_interface.h"
#include "ui_fixture.h"

namespace tolvek {
namespace {

using testing::RunUntil;

// The fixture owns the loop, the scheduler and the Qt user interface; its destructor drops any
// dialog still open, so none calls back into a test that has ended.
class QtUserInterface : public ::testing::Test, private testing::TQtApplicationFirst {
protected:
  ~QtUserInterface() override { ui.DropOpenDialogs(); }

  // Polls for up to 5000 ms for an open box whose text matches exactly; returns null on timeout,
  // and if several boxes match, the last one in OpenBoxes wins.
  QMessageBox* Box(const std::string& text) {
    QMessageBox* found = nullptr;
    RunUntil([&] {
      for (QWidget* box : ui.OpenBoxes())
        if (static_cast<QMessageBox*>(box)->text().toStdString() == text) found = static_cast<QMessageBox*>(box);
      return found != nullptr;
    }, 5000);
    return found;
  }
  // Polls in the same way for any open dialog of type T; qobject_cast gives null for dialogs of
  // other types.
  template <class T>
  T* OpenDialog() {
    T* found = nullptr;
    RunUntil([&] {
      for (QDialog* dialog : ui.OpenDialogs())
        if (auto* typed = qobject_cast<T*>(dialog)) found = typed;
      return found != nullptr;
    }, 5000);
    return found;
  }

  TQtMainLoop loop;
  TMxScheduler scheduler{&loop};
  TQtUserInterface ui;
};

TEST_F(QtUserInterface, AQuestionFromASliceWaitsForTheClickWhileTheSchedulerGoesOn) {
  std::optional<TMsgDlgButton> pressed;
  bool answeredOnGuiThread = false;
  bool askingSliceReturned = false;
  int slices = 0;
  TMxTask task(scheduler);
  // Only the first slice asks; later slices just count, which shows whether the scheduler keeps
  // calling the task.
  task.OnExecute = [&](TMxTask&) {
    if (++slices != 1) return;
    // MessageBox returns at once, and the answer arrives later through the callback; mbNo is the
    // default button.
    ui.MessageBox("from a slice", TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo, [&](TMsgDlgButton button) {
      pressed = button;
      answeredOnGuiThread = QThread::currentThread() == ui.thread();
    });
    // This line is reached only because MessageBox did not block inside the slice.
    askingSliceReturned = true;
  };
  task.Start();
  QMessageBox* box = Box("from a slice");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(askingSliceReturned);
  const int before = slices;
  // More than ten further slices while the box is open show that the question did not stall the
  // scheduler.
  ASSERT_TRUE(RunUntil([&] { return slices > before + 10; }, 5000)) << "the scheduler stopped while the box is open";
  EXPECT_FALSE(pressed.has_value()) << "answered before the click";

  // Clicking Yes delivers mbYes through the callback, on the thread that owns ui.
  box->button(QMessageBox::Yes)->click();
  ASSERT_TRUE(RunUntil([&] { return pressed.has_value(); }, 5000));
  EXPECT_EQ(*pressed, mbYes);
  EXPECT_TRUE(answeredOnGuiThread);
  task.Terminate();
}

TEST_F(QtUserInterface, BoxesClosedWithoutAButtonGiveTheEscapeAnswerAlsoWhenAskedFromAThread) {
  // What: buttons offered, default, answer when the box is closed from its title bar.
  const struct {
    const char* What;
    // A bit set of mb flags combined with |.
    unsigned Buttons;
    TMsgDlgButton Default;
    // The answer when the box is closed without a button: Cancel if it is offered, otherwise No,
    // otherwise the default. For example, Abort|Retry|Ignore with default Retry gives Retry.
    TMsgDlgButton Answer;
  } rows[] = {
      {"cancel offered", mbOK | mbCancel, mbOK, mbCancel},
      {"no offered", mbYes | mbNo, mbYes, mbNo},
      {"neither: the default", mbAbort | mbRetry | mbIgnore, mbRetry, mbRetry},
  };
  for (const auto& row : rows) {
    std::optional<TMsgDlgButton> pressed;
    bool onGuiThread = false;
    // The question is asked from a worker thread that is joined before the search, so the box has
    // to be created through the GUI thread's loop.
    std::thread([&] {
      ui.MessageBox(row.What, TMsgDlgType::mtWarning, row.Buttons, row.Default, [&](TMsgDlgButton button) {
        pressed = button;
        onGuiThread = QThread::currentThread() == ui.thread();
      });
    }).join();
    QMessageBox* box = Box(row.What);
    ASSERT_NE(box, nullptr) << row.What;
    // reject is what closing from the title bar or with Escape does to a QMessageBox.
    box->reject();
    ASSERT_TRUE(RunUntil([&] { return pressed.has_value(); }, 5000)) << row.What;
    EXPECT_EQ(*pressed, row.Answer) << row.What;
    // The callback still runs on ui's thread, not on the asking thread, which has already ended.
    EXPECT_TRUE(onGuiThread) << row.What;
  }
}

TEST_F(QtUserInterface, ADialogThatGoesWithItsWindowAnswersCancelAndDroppedDialogsAnswerNobody) {
  auto window = std::make_unique<QWidget>();
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  bool listAnswered = false;
  // This starts out holding an empty answer, so the check below proves that the callback reset it
  // to nullopt.
  std::optional<TListDialogAnswer> listAnswer{TListDialogAnswer{}};
  ui.ListDialog({"Choose", "", {{"a"}}, true, "", 0}, [&](std::optional<TListDialogAnswer> answer) {
    listAnswered = true;
    listAnswer = answer;
  });
  std::optional<TMsgDlgButton> pressed;
  ui.MessageBox("over the window", TMsgDlgType::mtConfirmation, mbYes | mbNo, mbYes,
                [&](TMsgDlgButton button) { pressed = button; });
  ASSERT_NE(OpenDialog<TQtListDialog>(), nullptr);
  // The list dialog is parented to the active window, so it is destroyed together with that
  // window.
  ASSERT_EQ(OpenDialog<TQtListDialog>()->parentWidget(), window.get());
  // Destroying the parent destroys its dialogs, and the answers are already there on the next
  // line: nullopt for the list and mbNo, the box's escape answer.
  window.reset();
  EXPECT_TRUE(listAnswered);
  EXPECT_FALSE(listAnswer.has_value());
  EXPECT_EQ(pressed, mbNo);

  // The program ends with questions open: nobody is called back any more.
  bool called = false;
  ui.MessageBox("at the end", TMsgDlgType::mtConfirmation, mbYes | mbNo, mbYes, [&](TMsgDlgButton) { called = true; });
  ui.OpenFileDialog("Open", {}, "", [&](std::optional<std::string>) { called = true; });
  // Both dialogs must be registered before the drop, so that DropOpenDialogs has two to remove.
  ASSERT_TRUE(RunUntil([&] { return ui.OpenDialogs().size() == 2; }, 5000));
  // Dropping closes and forgets the dialogs without calling back; qWait lets any deferred deletion
  // run before the checks.
  ui.DropOpenDialogs();
  QTest::qWait(50);
  EXPECT_TRUE(ui.OpenDialogs().isEmpty());
  EXPECT_FALSE(called);
}

TEST_F(QtUserInterface, TheListDialogTicksItsItemsUnderTheRootRow) {
  std::optional<TListDialogAnswer> answer;
  bool answered = false;
  // Each call resets answered, makes the same offer and returns the new dialog, so every round
  // starts from what is offered.
  auto ask = [&] {
    answered = false;
    // Three items tagged 1, 2 and 3, with the root row captioned "Save All".
    ui.ListDialog({"Select the data to be saved.", "Select the data to be saved.", {{"Axes", 1}, {"Curves", 2}, {"Oscilloscope", 3}},
                   true, "Save All", 0},
                  [&](std::optional<TListDialogAnswer> given) {
                    answered = true;
                    answer = given;
                  });
    return OpenDialog<TQtListDialog>();
  };
  TQtListDialog* dialog = ask();
  ASSERT_NE(dialog, nullptr);
  QTreeWidgetItem* all = dialog->AllItem();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->text(0), "Save All");
  // Encodes the ticks as "all:" or "-:" followed by x or . for each row; for example, a ticked
  // root with only the middle row clear gives "all:x.x".
  auto state = [&] {
    std::string text = all->checkState(0) == Qt::Checked ? "all:" : "-:";
    for (int i = 0; i < 3; ++i) text += dialog->Row(i)->checkState(0) == Qt::Checked ? "x" : ".";
    return text;
  };
  // What the user clicks, and the ticks afterwards.
  const struct {
    const char* What;
    int Row;  // -1: the root
    bool Tick;
    const char* After;
  } clicks[] = {
      {"all ticked at first", 0, true, "all:xxx"},
      {"an item unticked leaves the root", 1, false, "all:x.x"},
      {"the root unticks everything", -1, false, "-:..."},
      {"an item ticked ticks the root", 2, true, "all:..x"},
      {"the ticked root unticks everything again", -1, false, "-:..."},
      {"the root ticks everything", -1, true, "all:xxx"},
      {"and unticks one again", 0, false, "all:.xx"},
  };
  // Each click goes through setCheckState, which the dialog follows. Unticking an item leaves the
  // root ticked, ticking an item ticks the root, and ticking or unticking the root applies to
  // every item.
  for (const auto& click : clicks) {
    QTreeWidgetItem* row = click.Row < 0 ? all : dialog->Row(click.Row);
    row->setCheckState(0, click.Tick ? Qt::Checked : Qt::Unchecked);
    EXPECT_EQ(state(), click.After) << click.What;
  }
  // Ticking alone answers nothing; only a button does.
  EXPECT_FALSE(answered);
  dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  ASSERT_TRUE(RunUntil([&] { return answered; }, 5000));
  ASSERT_TRUE(answer.has_value());
  // The answer holds one tick per item in order, so the last state ".xx" gives false, true, true.
  EXPECT_EQ(answer->Ticks, (std::vector<bool>{false, true, true}));

  dialog = ask();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(state(), "all:xxx") << "each dialog starts from what it is offered";
  // Cancel answers nullopt, not the current ticks.
  dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
  ASSERT_TRUE(RunUntil([&] { return answered; }, 5000));
  EXPECT_FALSE(answer.has_value());
}

TEST_F(QtUserInterface, FileAndTextDialogsAnswerWhatTheUserAcceptsAndNothingOnCancel) {
  // The outer optional says whether the callback ran; an inner nullopt means the dialog was
  // cancelled, which value_or turns into "-".
  std::optional<std::optional<std::string>> answer;
  auto keep = [&](std::optional<std::string> given) { answer = given; };
  // What: the question, what the user does, the answer expected ("-": cancelled).
  const struct {
    const char* What;
    std::function<void()> Ask;
    std::function<void(QDialog*)> Act;
    std::string Expected;
  } rows[] = {
      {"a text accepted", [&] { ui.TextDialog("Name", "Device name:", "Axis 1", keep); },
       [](QDialog* dialog) {
         // The typed text replaces the offered "Axis 1" only because the dialog is accepted after
         // it.
         static_cast<QInputDialog*>(dialog)->setTextValue("Axis 2");
         dialog->accept();
       },
       "Axis 2"},
      {"a text cancelled", [&] { ui.TextDialog("Name", "Device name:", "Axis 1", keep); },
       [](QDialog* dialog) { dialog->reject(); }, "-"},
      {"a file chosen to save", [&] { ui.SaveFileDialog("Save", {{"Texts (*.txt)", "*.txt"}}, "", keep); },
       [](QDialog* dialog) {
         auto* files = static_cast<QFileDialog*>(dialog);
         // Only the description string of the filter pair shows as a name filter.
         EXPECT_EQ(files->nameFilters(), QStringList{"Texts (*.txt)"});
         files->selectFile(QDir::temp().filePath("tolvek_chosen.txt"));
         static_cast<QDialog*>(files)->accept();
       },
       QDir::temp().filePath("tolvek_chosen.txt").toStdString()},
      {"a file dialog cancelled", [&] { ui.OpenFileDialog("Open", {}, "", keep); },
       [](QDialog* dialog) { dialog->reject(); }, "-"},
  };
  for (const auto& row : rows) {
    answer.reset();
    row.Ask();
    QDialog* dialog = nullptr;
    // Takes the first open dialog; each row expects exactly one to be open.
    ASSERT_TRUE(RunUntil([&] {
      dialog = ui.OpenDialogs().isEmpty() ? nullptr : ui.OpenDialogs().constFirst();
      return dialog != nullptr;
    }, 5000)) << row.What;
    // Nothing may be answered before the user acts.
    EXPECT_FALSE(answer.has_value()) << row.What;
    row.Act(dialog);
    ASSERT_TRUE(RunUntil([&] { return answer.has_value(); }, 5000)) << row.What;
    EXPECT_EQ(answer->value_or("-"), row.Expected) << row.What;
    // Waits until the dialog has left the list, so the next row finds its own dialog and not this
    // one.
    ASSERT_TRUE(RunUntil([&] { return ui.OpenDialogs().isEmpty(); }, 5000)) << row.What;
  }
}

TEST_F(QtUserInterface, ThePrivateClipboardFormatRoundTrips) {
  const std::string format = "ZuvivavOvo ESD";
  // The text is stored under a custom MIME format name and read back by the same name.
  ui.SetClipboardText(format, "[D /Name 'x' ]");
  EXPECT_EQ(ui.GetClipboardText(format), "[D /Name 'x' ]");
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("ZuvivavOvo ESD"));
  // An unknown format gives nullopt, not an empty string.
  EXPECT_EQ(ui.GetClipboardText("another format"), std::nullopt);

  // The read runs on a worker thread while the main thread keeps spinning the event loop instead
  // of blocking on get, so a read passed to the GUI thread can still be served.
  auto fromThread = std::async(std::launch::async, [&] { return ui.GetClipboardText(format); });
  ASSERT_TRUE(RunUntil([&] { return fromThread.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
  EXPECT_EQ(fromThread.get(), "[D /Name 'x' ]");
}

}  // namespace
}  // namespace tolvek
