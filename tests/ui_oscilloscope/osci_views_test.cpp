// The oscilloscope views beyond the graph, on the offscreen platform: the list of a device's
// oscilloscopes shown for the service's node (add, remove, rename, select), the settings
// dialog's Trigger, Advanced and Display pages, the question about changed variables before a
// start answered later by script, and the printout and SVG image of a recording of the
// simulated drive. With TOLVEK_SCREENSHOT_LIST / TOLVEK_SCREENSHOT_SETTINGS set the list and the
// dialog also save their pictures there.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "../oscilloscope/osci_test_drive.h"
#include "devices/entry_manager.h"
#include "devices/memory_tree_view.h"
#include "oscilloscope/osci_var_choice.h"
#include "../support/shown_views.h"
#include "osci_ui_fixture.h"
#include "ui/oscilloscope/osci_graph_form.h"
#include "ui/oscilloscope/osci_items_view_form.h"
#include "ui/oscilloscope/osci_set_view.h"
#include "variables/var_item.h"
#include "variables/variable_service.h"

namespace tolvek::testing {
namespace {

using TNames = std::vector<std::string>;

// Runs `command` through the shell and returns everything it wrote to standard output, read in 4
// KiB chunks until fread gives 0; empty when popen fails. The exit status is not looked at, so
// callers judge by the output.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

class OsciViews : public OsciEndToEnd {
protected:
  // Every test of this fixture answers message boxes and text dialogs through `scripted`.
  OsciViews() {
    OsciApplication();
    SetUserInterface(&scripted);
  }

  // Shows the view of the tree item `item` the way the tree window does.
  TApplicationView& Show(TModelItem& item) { return shown.Show(devices->TreeModel(), item); }

  // An oscilloscope recording the monitor's position (a sine) on channel 1, its variable data
  // as the drive has it.
  TOsciClient& SineScope(TOsciService& service, const std::string& name) {
    // The channel is filled from the variable the service finds for Monitor / "Actual position",
    // so its address, type and scale are the drive's; 101 samples over 100 * 5 ms = 0.5 s put one
    // sample every 5 ms.
    TOsciClient& scope = service.CreateOscilloscope(name, nullptr);
    const TVarItem* var = service.FindVariable("Monitor", "Actual position");
    EXPECT_NE(var, nullptr);
    if (var) ChoiceOf("Monitor", *var).CopyTo(scope.UserSettings.Channels.at(0));
    scope.UserSettings.Channels.at(0).ChannelOn = true;
    scope.UserSettings.NrOfSamples = 101;
    scope.UserSettings.RecTime = 100 * 0.005;
    scope.DisplaySettings.Axis(0).Visible = true;
    return scope;
  }

  TScriptedUserInterface scripted;
  // The list and graph view factories; the tests check that the service's node and each
  // oscilloscope's node use these.
  TOsciItemsViewFactory lists;
  TOsciGraphViewFactory graphs;
  TShownViews shown{[this] { RunReady(); }};
};

TEST_F(OsciViews, ListAddsRemovesRenamesAndSelects) {
  TDevice& device = ConnectWith({});
  TOsciService& service = Osci(device);
  // The service's node uses this fixture's list factory, so Show yields a TOsciItemsViewForm.
  ASSERT_EQ(service.TreeItem()->ViewFactory(), &lists);
  auto& list = dynamic_cast<TOsciItemsViewForm&>(Show(*service.TreeItem()));
  ASSERT_EQ(list.Service(), &service);
  EXPECT_EQ(list.ShownNames(), TNames{});

  struct Case {
    const char* what;
    std::function<void()> act;
    TNames names;
  };
  // The cases run in order on one list, each starting from the names the one before left.
  const Case cases[] = {
      {"Add Item offers \"Untitled\"", [&] { list.AddItem(); }, {"Untitled"}},
      {"a name given", [&] {
         scripted.TextAnswers.push_back("Speed");
         list.AddItem();
       }, {"Untitled", "Speed"}},
      {"a taken name gets a number", [&] {
         // "Speed" is taken by now, so the new one becomes "Speed (2)".
         scripted.TextAnswers.push_back("Speed");
         list.AddItem();
       }, {"Untitled", "Speed", "Speed (2)"}},
      {"cancelled: nothing made", [&] {
         // No answer is a cancelled dialog: no oscilloscope is added.
         scripted.TextAnswers.push_back(std::nullopt);
         list.AddItem();
       }, {"Untitled", "Speed", "Speed (2)"}},
      {"renaming to a taken name keeps names unique", [&] {
         // Renaming row 0 to "Speed": both "Speed" and "Speed (2)" are taken, so it becomes "Speed
         // (3)" and keeps its place.
         list.SelectRows({0});
         scripted.TextAnswers.push_back("Speed");
         list.EditProperties();
       }, {"Speed (3)", "Speed", "Speed (2)"}},
      {"removing two selected", [&] {
         // Rows 0 and 2 are "Speed (3)" and "Speed (2)"; only "Speed" is left.
         list.SelectRows({0, 2});
         list.RemoveItems();
       }, {"Speed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    // The list is polled until it shows the names, then the service's oscilloscopes are checked in
    // the same order.
    ASSERT_TRUE(RunUntil([&] { return list.ShownNames() == c.names; })) << ::testing::PrintToString(list.ShownNames());
    TNames inService;
    for (int i = 0; i < service.Count(); ++i) inService.push_back(service.At(i).Name());
    EXPECT_EQ(inService, c.names) << "the list shows the service's oscilloscopes";
  }
  // Asked holds one entry per name dialog: four adds (the fourth cancelled) at indices 0 to 3,
  // then the rename at index 4, which offers the name the row had.
  EXPECT_EQ(scripted.Asked.at(0), "Add Item: Untitled");
  EXPECT_EQ(scripted.Asked.at(4), "Edit Properties: Untitled") << "the name dialog shows the current name";

  if (const char* path = std::getenv("TOLVEK_SCREENSHOT_LIST")) {
    // Two more on top of the remaining "Speed" give the three rows of the picture.
    scripted.TextAnswers.push_back("Current loop");
    list.AddItem();
    scripted.TextAnswers.push_back("Following error");
    list.AddItem();
    ASSERT_TRUE(RunUntil([&] { return list.ShownNames().size() == 3; }));
    list.PanelWidget()->resize(520, 260);
    list.SelectRows({1});
    list.PanelWidget()->grab().toImage().save(QString::fromUtf8(path));
  }

  // Select (a double click) shows the oscilloscope's node, whose view is its graph.
  RunReady();
  // The tree's selection is cleared first, so the check below sees only what the double click
  // selected.
  shown.tree.Select(nullptr);
  list.SelectRows({0});
  // The tree widget's double-click signal is emitted for row 0 as a user's double click would.
  emit list.List()->itemDoubleClicked(list.List()->topLevelItem(0), 0);
  ASSERT_NE(shown.SelectedItem(), nullptr);
  EXPECT_EQ(shown.SelectedItem(), service.At(0).Node);
  EXPECT_EQ(service.At(0).Node->ViewFactory(), &graphs);
  // There are at most three rows here, so row 7 selects nothing and gives false.
  EXPECT_FALSE(list.SelectItem(7)) << "no row, nothing to select";
}

// A catalogue of variables as the device would offer them.
std::vector<TOsciVarSection> Catalogue() {
  // Section order matters to the tests: Section index 0 is Monitor (ActSpeed, Input1) and index 1
  // is I/O (Counter); Input1 is a 16-bit boolean whose bit value the trigger test expects as 3.
  TOsciVarChoice speed{"Monitor", "ActSpeed", 0x050010, 0.1, 0.0, "mm/s", kVarTypeSInt32, 0, 4};
  TOsciVarChoice input{"Monitor", "Input1", 0x051000, 1.0, 0.0, "", kVarTypeBool16, 3, 2};
  TOsciVarChoice counter{"I/O", "Counter", 0x052000, 1.0, 0.0, "", kVarTypeUInt16, 0, 2};
  return {{"Monitor", {speed, input}}, {"I/O", {counter}}};
}

TEST(OsciSettingsPages, TriggerAndAdvancedPagesFillTheSettings) {
  OsciApplication();
  TRecordingUserInterface ui;
  SetUserInterface(&ui);
  TGeneralSettings settings;
  settings.IncrTime = 0.001;
  TOsciSetView dialog(settings, TDisplaySettings(), TOsciSetView::spGeneral, Catalogue());
  // A general dialog with a catalogue gets three pages, the Trigger and Advanced pages after the
  // first.
  ASSERT_EQ(dialog.Pages()->count(), 3);
  EXPECT_EQ(dialog.Pages()->tabText(1).toStdString(), "Trigger");
  EXPECT_EQ(dialog.Pages()->tabText(2).toStdString(), "Advanced");

  const auto& a = dialog.Trigger(0);
  a.Section->setCurrentIndex(0);
  a.Variable->setCurrentIndex(a.Variable->findText("ActSpeed"));
  // A numeric variable offers eight trigger events and a level with its unit; the boolean below
  // offers five and no level.
  EXPECT_EQ(a.Event->count(), 8);
  EXPECT_TRUE(a.Level->isEnabled());
  EXPECT_EQ(a.LevelLabel->text().toStdString(), "Value (mm/s)");
  a.Event->setCurrentIndex(a.Event->findText("Any edge"));
  a.Level->setText("12.5");
  // The level is committed now, while ActSpeed is chosen; the result below still holds 12.5 after
  // the switch to the boolean.
  dialog.LevelEntered(0);
  // A boolean keeps the edge chosen before; it takes no level.
  a.Variable->setCurrentIndex(a.Variable->findText("Input1"));
  EXPECT_EQ(a.Event->count(), 5);
  EXPECT_EQ(a.Event->currentText().toStdString(), "Any edge");
  EXPECT_FALSE(a.Level->isEnabled());

  const auto& b = dialog.Trigger(1);
  b.Section->setCurrentIndex(0);
  b.Variable->setCurrentIndex(b.Variable->findText("ActSpeed"));
  b.Event->setCurrentIndex(b.Event->findText("Less or equal"));

  const auto& ch2 = dialog.Channel(1);
  ch2.On->setChecked(true);
  ch2.Section->setCurrentIndex(1);
  ch2.Variable->setCurrentIndex(0);
  dialog.ShowResult()->setChecked(true);
  // Index 1 of the condition box is trigger A alone.
  dialog.TrigCondBox()->setCurrentIndex(1);  // "A"

  TGeneralSettings got;
  dialog.OnOk = [&](const TGeneralSettings& edited) { got = edited; };
  // AcceptSettings hands the edited copy to OnOk; ui.Boxes stays empty when nothing is refused.
  dialog.AcceptSettings();
  EXPECT_EQ(ui.Boxes, TNames{});
  ASSERT_EQ(got.TriggerCount(), 2);
  EXPECT_EQ(got.TrigCond, TTrigCond::TrigA);
  const TTriggerSettings& ta = got.Triggers[0];
  EXPECT_TRUE(ta.TriggerOn);
  EXPECT_EQ(ta.VarName, "Input1");
  EXPECT_EQ(ta.VarRamAddr, 0x051000);
  EXPECT_EQ(ta.VarType, kVarTypeBool16);
  EXPECT_EQ(ta.BitValue, 3);
  // "Any edge" is stored as the rising and falling edge bits together.
  EXPECT_EQ(ta.TrigEvent, kTrigRisingEdge | kTrigFallingEdge);
  EXPECT_DOUBLE_EQ(ta.Level, 12.5);
  const TTriggerSettings& tb = got.Triggers[1];
  EXPECT_FALSE(tb.TriggerOn) << "condition A sends only trigger A";
  EXPECT_EQ(tb.VarName, "ActSpeed");
  // "Less or equal" is the less-than and equal bits ORed.
  EXPECT_EQ(tb.TrigEvent, kTrigLessThan | kTrigEqual);
  EXPECT_DOUBLE_EQ(tb.VarScale, 0.1);
  // Channel 2 (index 1) took section 1, I/O, and its first variable, Counter, with that variable's
  // address and type.
  ASSERT_EQ(got.ChannelCount(), 4);
  EXPECT_TRUE(got.Channels[1].ChannelOn);
  EXPECT_EQ(got.Channels[1].DirName, "I/O");
  EXPECT_EQ(got.Channels[1].VarName, "Counter");
  EXPECT_EQ(got.Channels[1].VarRamAddr, 0x052000);
  EXPECT_EQ(got.Channels[1].VarType, kVarTypeUInt16);
  EXPECT_TRUE(got.ShowResult);

  if (const char* path = std::getenv("TOLVEK_SCREENSHOT_SETTINGS")) {
    dialog.Pages()->setCurrentIndex(1);
    dialog.resize(460, 420);
    dialog.grab().toImage().save(QString::fromUtf8(path));
  }
  SetUserInterface(nullptr);
}

TEST(OsciSettingsPages, TimesAreShownAndEnteredInTheirUnits) {
  OsciApplication();
  TRecordingUserInterface ui;
  SetUserInterface(&ui);
  TGeneralSettings settings;
  settings.IncrTime = 0.001;
  settings.RecTime = 0.099;
  settings.Delay = true;
  settings.DelValue = 0.5;
  TOsciSetView dialog(settings, TDisplaySettings(), TOsciSetView::spGeneral, {});
  struct Case {
    const char* what;
    std::function<void()> act;
    QLineEdit* field;
    const char* shown;
  };
  // The cases run in order on one dialog. With 100 samples at the 1 ms base time, recording times
  // are whole multiples of 99 ms: 0.25 s is 2.53 periods, kept as 3 * 0.099 = 0.297 s, which makes
  // the sample period 0.297 / 99 = 0.003 s, shown as 3000 us; 2.4 ms of delay rounds to 2 ms of
  // the base time.
  const Case cases[] = {
      {"recording time in its stored unit, ms", [] {}, dialog.RecTimeEdit(), "99"},
      {"the same in s", [&] { dialog.RecTimeUnit()->setCurrentText("s"); }, dialog.RecTimeEdit(), "0.099"},
      {"entered in s, kept to whole periods", [&] {
         dialog.RecTimeEdit()->setText("0.25");
         dialog.RecTimeEntered();
       }, dialog.RecTimeEdit(), "0.297"},
      {"sample period in s", [] {}, dialog.PeriodEdit(), "0.003"},
      {"sample period in us", [&] { dialog.PeriodUnit()->setCurrentText("us"); }, dialog.PeriodEdit(), "3000"},
      {"delay in s", [] {}, dialog.DelayEdit(), "0.5"},
      {"delay entered in ms, rounded to the base time", [&] {
         dialog.DelayUnit()->setCurrentText("ms");
         dialog.DelayEdit()->setText("2.4");
         dialog.DelayEntered();
       }, dialog.DelayEdit(), "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    EXPECT_EQ(c.field->text().toStdString(), c.shown);
  }
  EXPECT_EQ(ui.Boxes, TNames{});
  // Values are stored in seconds whatever unit they were shown in; the chosen display units are
  // kept as well.
  EXPECT_NEAR(dialog.Settings().RecTime, 0.297, 1e-12);
  EXPECT_NEAR(dialog.Settings().DelValue, 0.002, 1e-12);
  EXPECT_EQ(dialog.Settings().RecTimeDispUnit, "s");
  EXPECT_EQ(dialog.Settings().DelTimeDispUnit, "ms");
  SetUserInterface(nullptr);
}

TEST(OsciSettingsPages, DisplayPageSetsAxes) {
  OsciApplication();
  TRecordingUserInterface ui;
  SetUserInterface(&ui);
  TDisplaySettings display;
  // A dialog opened at spDisplay has only the Display page.
  TOsciSetView dialog(TGeneralSettings(), display, TOsciSetView::spDisplay, {});
  ASSERT_EQ(dialog.Pages()->count(), 1);
  EXPECT_EQ(dialog.Pages()->tabText(0).toStdString(), "Display");
  dialog.Axis(1).Visible->setChecked(true);
  dialog.Axis(1).Offset->setText("-3.5");
  dialog.Axis(1).DivWidth->setText("0.25");
  // AxisEntered(n) commits the edits of axis n; -1 below commits the X axis.
  dialog.AxisEntered(1);
  dialog.SetAxisColor(1, 0x00FF00);
  // With the X unit in ms, -10 and 20 are read as -0.01 s and 0.02 s.
  dialog.XUnit()->setCurrentIndex(dialog.XUnit()->findText("ms"));
  dialog.AxisX().Offset->setText("-10");
  dialog.AxisX().DivWidth->setText("20");
  dialog.AxisEntered(-1);
  TDisplaySettings got;
  dialog.OnDisplayOk = [&](const TDisplaySettings& edited) { got = edited; };
  dialog.AcceptSettings();
  EXPECT_EQ(ui.Boxes, TNames{});
  EXPECT_TRUE(got.Axis(1).Visible);
  EXPECT_DOUBLE_EQ(got.Axis(1).Offset, -3.5);
  EXPECT_DOUBLE_EQ(got.Axis(1).DivWidth, 0.25);
  EXPECT_EQ(got.Axis(1).Color, 0x00FF00);
  EXPECT_FALSE(got.Axis(0).Visible);
  EXPECT_EQ(got.AxisX.DispUnit, "ms");
  EXPECT_DOUBLE_EQ(got.AxisX.Offset, -0.01) << "entered in ms, kept in seconds";
  EXPECT_DOUBLE_EQ(got.AxisX.DivWidth, 0.02);
  SetUserInterface(nullptr);
}

// Every refusal shows its text and leaves the stored value as it was.
TEST(OsciSettingsPages, InvalidEntriesShowTheirMessageAndKeepTheValue) {
  OsciApplication();
  TRecordingUserInterface ui;
  SetUserInterface(&ui);
  TGeneralSettings settings;
  settings.IncrTime = 0.001;
  // Pretrigger 10 and delay 0.5 are the values the refusals must leave; the samples, level, offset
  // and division width cases check against 100, 0, 0 and 1.
  settings.PretValue = 10;
  settings.DelValue = 0.5;
  TOsciSetView general(settings, TDisplaySettings(), TOsciSetView::spGeneral, Catalogue());
  TOsciSetView display(settings, TDisplaySettings(), TOsciSetView::spDisplay, {});
  struct Case {
    const char* what;
    std::function<void()> enter;
    const char* message;
    std::function<bool()> kept;
  };
  auto pretrigger = [&](const char* text) {
    general.PretriggerEdit()->setText(text);
    general.PretriggerEntered();
  };
  auto delay = [&](const char* text) {
    general.DelayEdit()->setText(text);
    general.DelayEntered();
  };
  // Each case clears the boxes, enters once and expects exactly one message with the value
  // unchanged; the period case checks the field, which is set back to the 0.001 s base time.
  const Case cases[] = {
      {"pretrigger above 100", [&] { pretrigger("101"); }, "Pretrigger value must be between 0 and 100 %",
       [&] { return general.Settings().PretValue == 10; }},
      {"negative delay", [&] { delay("-1"); }, "Delay must be positiv!", [&] { return general.Settings().DelValue == 0.5; }},
      {"one sample", [&] {
         general.SamplesEdit()->setText("1");
         general.SamplesEntered();
       }, "The minimal number of samples is 2.", [&] { return general.Settings().NrOfSamples == 100; }},
      {"a sample period below the base time", [&] {
         general.PeriodEdit()->setText("0.0005");
         general.PeriodEntered();
       }, "The minimal sample period is 0.001 s", [&] { return general.PeriodEdit()->text() == "0.001"; }},
      {"a level that is no number", [&] {
         general.Trigger(0).Level->setText("fast");
         general.LevelEntered(0);
       }, "'fast' is not a valid floating point value", [&] { return general.Settings().Triggers[0].Level == 0.0; }},
      {"an axis offset that is no number", [&] {
         // A comma as decimal separator is not read as a number.
         display.Axis(0).Offset->setText("1,5");
         display.AxisEntered(0);
       }, "'1,5' is not a valid floating point value", [&] { return display.Display().Axis(0).Offset == 0.0; }},
      {"a division of no width", [&] {
         display.Axis(0).DivWidth->setText("0");
         display.AxisEntered(0);
       }, "Division width must be greater than 0", [&] { return display.Display().Axis(0).DivWidth == 1.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.Boxes.clear();
    c.enter();
    EXPECT_EQ(ui.Boxes, TNames{c.message});
    EXPECT_TRUE(c.kept());
  }

  // A field left for "Cancel" is not checked; left for another field it is.
  general.show();
  // The window must be active before focus moves give the edit its focus-out; qWaitForWindowActive
  // waits for that.
  general.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&general));
  QPushButton* cancel = general.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
  ui.Boxes.clear();
  general.RecTimeEdit()->setFocus();
  general.RecTimeEdit()->setText("soon");
  // Moving focus to Cancel leaves "soon" unchecked; moving it to another field below checks
  // "later" and refuses it.
  cancel->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(ui.Boxes, TNames{});
  general.RecTimeEdit()->setFocus();
  general.RecTimeEdit()->setText("later");
  general.SamplesEdit()->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(ui.Boxes, TNames{"'later' is not a valid floating point value"});
  SetUserInterface(nullptr);
}

TEST_F(OsciViews, ChangedVariablesAskBeforeStart) {
  TDevice& device = ConnectWith({});
  TOsciService& service = Osci(device);
  TOsciClient& scope = SineScope(service, "Position");
  // A short run of 11 samples over 10 ms, one every 1 ms, keeps each start quick.
  scope.UserSettings.NrOfSamples = 11;
  scope.UserSettings.RecTime = 10 * 0.001;
  // `drives` keeps channel 1 as the drive has it; each case starts again from this copy.
  const TChannelSettings drives = scope.UserSettings.Channels[0];
  TOsciGraphForm form;
  form.Bind(&scope);
  // Questions are held, so StartStop returns with the question unanswered, as when a user has not
  // yet clicked.
  scripted.HoldQuestions = true;
  const std::string question = "Variables in the oscilloscope settings are changed.\r\nDo you want to change settings?";
  // started means the run left rsIdle; runToEnd waits for it to come back, so each case starts
  // from an idle oscilloscope.
  auto started = [&] { return scope.RunState() != TOsciClient::rsIdle; };
  auto runToEnd = [&] { ASSERT_TRUE(RunUntil([&] { return scope.RunState() == TOsciClient::rsIdle; })); };

  struct Case {
    const char* what;
    std::function<void(TChannelSettings&)> change;
    std::optional<TMsgDlgButton> answer;  // none: no question
    bool settingsDialog;
  };
  const Case cases[] = {
      {"as the drive has them: no question", [](TChannelSettings&) {}, std::nullopt, false},
      {"another address, Ignore: started as it is", [](TChannelSettings& c) { c.VarRamAddr += 2; }, mbIgnore, false},
      {"another scale, Yes: started on the dialog's Ok", [](TChannelSettings& c) { c.VarScale *= 2; }, mbYes, true},
      {"a variable gone, Ignore", [](TChannelSettings& c) { c.VarName = "Gone"; }, mbIgnore, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scope.UserSettings.Channels[0] = drives;
    c.change(scope.UserSettings.Channels[0]);
    // Each case comes after an update pass of the variable service, which re-arms the check.
    TVariableService& variables = *service.Variables();
    ASSERT_TRUE(RunUntil([&] { return variables.Provider().State() == TServiceProvider::psIdle; }));
    // A begin/end pair with no changes makes one update pass.
    variables.Provider().BeginUpdate();
    variables.Provider().EndOfUpdate();
    ASSERT_TRUE(RunUntil([&] { return !form.VariablesChecked(); }));
    scripted.Boxes.clear();
    form.StartStop();
    // Unchanged variables: no box, the run starts at once and is run to its end before the next
    // case.
    if (!c.answer) {
      EXPECT_EQ(scripted.Boxes, TNames{});
      EXPECT_TRUE(started());
      runToEnd();
      continue;
    }
    // Exactly one question is held, with the text above, and nothing runs, not even after
    // RunReady.
    ASSERT_EQ(scripted.Held.size(), 1u);
    EXPECT_EQ(scripted.Held[0].first, question);
    EXPECT_FALSE(started()) << "nothing starts before the answer";
    RunReady();
    EXPECT_FALSE(started());
    // Answering calls the held callback; Ignore starts at once, Yes opens the settings dialog and
    // the start waits for its Ok.
    scripted.Answer(*c.answer);
    if (c.settingsDialog) {
      ASSERT_NE(form.SettingsDialog(), nullptr);
      EXPECT_FALSE(started()) << "the dialog is open";
      form.SettingsDialog()->AcceptSettings();
    }
    EXPECT_TRUE(started());
    runToEnd();
    if (*c.answer == mbIgnore) {
      // Ignore holds until the next update pass: a second start asks nothing.
      scripted.Boxes.clear();
      form.StartStop();
      EXPECT_EQ(scripted.Boxes, TNames{});
      EXPECT_TRUE(started());
      runToEnd();
    }
  }
}

TEST_F(OsciViews, PrintsOnePageAndExportsSvg) {
  TDevice& device = ConnectWith({});
  TOsciService& service = Osci(device);
  TOsciClient& scope = SineScope(service, "Position");
  TOsciGraphForm form;
  form.Bind(&scope);
  form.StartStop();
  // The recording must be finished and have data before FitView frames it.
  ASSERT_TRUE(RunUntil([&] { return scope.RunState() == TOsciClient::rsIdle && scope.HasData; }));
  form.FitView();

  // The window's "&Print" is the view's while it shows an oscilloscope.
  TViewAction print{"&Print"};
  print.Enabled = false;
  bool handled = false;
  // ActionUpdate claims an action by setting `handled`; for "&Print" it also turns Enabled on.
  form.ActionUpdate(print, handled);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(print.Enabled);
  TViewAction other{"Open..."};
  handled = false;
  form.ActionUpdate(other, handled);
  EXPECT_FALSE(handled) << "other actions stay the window's";

  const std::string pdf = Root() + "scope.pdf";
  ASSERT_TRUE(form.PrintToPdf(pdf));
  ASSERT_TRUE(std::filesystem::exists(pdf));
  // The PDF's content is checked only when the shell reports pdfinfo and pdftotext; otherwise the
  // file's existence is all that is checked.
  if (!RunCommand("command -v pdfinfo pdftotext 2>/dev/null").empty()) {
    const std::string info = RunCommand("pdfinfo '" + pdf + "'");
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    // "Pages:" has six characters; stoi skips the spaces after it and reads the page count.
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 1) << info;
    const std::string text = RunCommand("pdftotext '" + pdf + "' -");
    for (const char* words : {"Orbex Ltd. - Quarvo Oscilloscope", "Page 1/1", "General Settings:",
                              "Channel 1: Monitor: Actual position", "Trigger condition: None"})
      EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
  }

  // The SVG parses as XML and draws channel 1's curve (red) through every sample.
  const std::string svg = Root() + "scope.svg";
  ASSERT_TRUE(form.ExportImage(svg));
  QFile file(QString::fromStdString(svg));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  // `strokes` is a stack of the stroke in force at each open element: an element without its own
  // stroke attribute takes its parent's, and each end tag pops one, so back() is the colour the
  // current element draws with.
  std::vector<QString> strokes;
  int curvePoints = 0;
  bool sawSvg = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      if (xml.name() == QStringLiteral("svg")) sawSvg = true;
      const QString stroke = xml.attributes().value("stroke").toString();
      strokes.push_back(stroke.isEmpty() && !strokes.empty() ? strokes.back() : stroke);
      // For each red path, the L and C commands in its d attribute are counted and the largest
      // count is kept; 101 samples joined need 100 segments.
      if (xml.name() == QStringLiteral("path") && strokes.back() == QStringLiteral("#ff0000"))
        curvePoints = std::max(curvePoints, static_cast<int>(xml.attributes().value("d").count(QLatin1Char('L')) +
                                                             xml.attributes().value("d").count(QLatin1Char('C'))));
    } else if (xml.isEndElement()) {
      strokes.pop_back();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_TRUE(sawSvg);
  EXPECT_GE(curvePoints, 100) << "101 samples joined by lines";
}

}  // namespace
}  // namespace tolvek::testing
