// The curve windows on the offscreen platform, for the curve service of the simulated drive: the
// wizard makes a point-to-point curve of 0 to 100 mm at 200 mm/s and 1000 mm/s² and the graph
// shows it; the data window edits, adds, removes, imports and exports values; the list writes
// its curves to the object sector and reads them back; the wizard's preview marks a speed
// beyond the drive's limit. With TOLVEK_SCREENSHOT_DIR set the windows also save their
// pictures there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QLabel>
#include <QDialog>
#include <QTableWidget>
#include <QTreeWidget>
#include <cstdlib>
#include <fstream>

#include "../curves/curves_drive.h"
#include "curves/curve_generators.h"
#include "devices/unit_manager.h"
#include "ui/curves/curve_data_view.h"
#include "ui/curves/curve_graph_view.h"
#include "ui/curves/curve_list_view.h"
#include "ui/curves/curve_views.h"
#include "ui/scripthost/qt_script_form.h"
#include "script/interp/sl_context.h"
#include "script/storage_manager.h"
#include "script/tasks/script_task.h"
#include "script/sl_array.h"
#include <QPushButton>
#include <QTest>
#include <iterator>
#include "ui/curves/curve_wizard_dialog.h"
#include "ui/curves/number_dialog.h"
#include "ui/curves/profile_views.h"
#include "curves/profile_service.h"
#include "devices/model_item.h"
#include "../support/offscreen_application.h"

namespace tolvek::testing {
namespace {

// Each fixture constructor calls this before it makes any widget, so the Qt application exists
// first. The script form tests' wrapper passes the same name.
QApplication& Application() { return OffscreenApplication("test_ui_curves"); }

// Without TOLVEK_SCREENSHOT_DIR this does nothing, so the tests run the same either way. The
// picture is the widget as it looks at the moment of the call.
void Save(QWidget& widget, const char* name) {
  if (const char* dir = std::getenv("TOLVEK_SCREENSHOT_DIR"))
    widget.grab().save(QString::fromUtf8(dir) + "/" + QString::fromLatin1(name));
}

// Pixels of a colour in a picture.
int Pixels(const QImage& image, const std::function<bool(const QColor&)>& match) {
  // Calls `match` once for every pixel: a 900 by 520 grab means 468000 calls.
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (match(image.pixelColor(x, y))) ++count;
  return count;
}
// One channel must be above 150 and the other two below 100, so white, grey and black never count
// for either colour.
bool Blue(const QColor& c) { return c.blue() > 150 && c.red() < 100 && c.green() < 100; }
bool Red(const QColor& c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; }

// Each test talks to the drive through the CurvesDrive base. The constructor also makes the Qt
// application and the unit manager.
class CurveWindows : public CurvesDrive {
protected:
  CurveWindows() {
    Application();
    // The unit archive is copied into the test's root before LoadUnits, so it is in place when the
    // units load.
    std::filesystem::copy_file(std::string(TOLVEK_BIN_DIR) + "/Archives/UnitService.sla",
                               Root() + "Archives/UnitService.sla");
    units.LoadUnits();
  }

  // Runs the wizard of `list` for a point to point curve with the fields given, up to the
  // length page.
  TWizardForm& WizardToLengthPage(TCurveListViewForm& list, const char* speed, const char* acc = "1000") {
    // NewCurve opens the wizard. Row 3 of the type list is the one that leads to the "Point To
    // Point Settings" page, as the title check after the first Next confirms.
    list.NewCurve();
    TWizardForm& wizard = *list.Wizard();
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Curve Wizard"));
    wizard.TypeList().setCurrentRow(3);
    wizard.NextClicked();
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Point To Point Settings"));
    wizard.Field("Name").setText(QStringLiteral("Press"));
    wizard.Field("StartPoint").setText(QStringLiteral("0"));
    wizard.Field("EndPoint").setText(QStringLiteral("100"));
    wizard.Field("MaxSpeed").setText(QString::fromLatin1(speed));
    wizard.Field("MaxStartAcc").setText(QString::fromLatin1(acc));
    wizard.Field("MaxStopAcc").setText(QString::fromLatin1(acc));
    // The second Next leaves the settings page for the length page, where the wizard proposes a
    // time and a sample count.
    wizard.NextClicked();
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Asking for Curve Length"));
    return wizard;
  }

  TUnitManager units;
};

TEST_F(CurveWindows, TheWizardMakesAPointToPointCurveAndTheGraphShowsIt) {
  TCurveService& service = Curves(Connect());
  ASSERT_EQ(service.State(), ssStarted) << ::testing::PrintToString(log.Lines);
  TCurveListViewForm list;
  list.Bind(&service);
  list.Panel().resize(800, 300);

  TWizardForm& wizard = WizardToLengthPage(list, "200");
  // Worked time: reaching 200 mm/s at 1000 mm/s² takes 0.2 s and 20 mm, and stopping takes the
  // same. That leaves 60 mm at 200 mm/s, which is 0.3 s, so 0.2 + 0.3 + 0.2 s gives 700 ms.
  EXPECT_EQ(wizard.Field("Time").text(), QStringLiteral("700"));
  EXPECT_EQ(wizard.LengthEdit().value(), 16);
  // 701 samples over 700 ms put one sample on each millisecond, from 0 to 700.
  wizard.LengthEdit().setValue(701);
  EXPECT_EQ(wizard.LimitText().text(), QString()) << "the demo drive follows 200 mm/s";
  Save(wizard, "screenshot-curve-wizard.png");
  wizard.NextClicked();

  // Both conditions are needed: the curve can already exist while the list's turn of the service
  // is still running.
  ASSERT_TRUE(RunUntil([&] { return service.CurveCount() == 1 && !list.Pending(); }));
  TCurve& curve = service.CurveAt(0);
  EXPECT_EQ(curve.Name(), "Press");
  EXPECT_EQ(curve.Count(), 701);
  EXPECT_DOUBLE_EQ(curve.Time(), 0.7);
  // Sample 700 is the last one. It holds the 100 mm end point as 0.1, so the curve keeps positions
  // in metres.
  EXPECT_NEAR(curve.GetData(700), 0.1, 1e-12);
  ASSERT_TRUE(RunUntil([&] { return list.List().topLevelItemCount() == 1; }));
  // The row shows the name, a "1", the type's caption, and the time with the sample count.
  EXPECT_EQ(list.RowTexts(0),
            (std::vector<std::string>{"Press", "1", "Curve, Position Point To Point", "700 ms, 701 Samples"}));

  TCurveViewForm graph;
  graph.Panel().resize(900, 520);
  graph.Bind(&curve);
  // Shown at its size, the graph fits itself to the new diagram.
  graph.Panel().show();
  // Processing events lets the show and resize take effect before the plot's geometry is read.
  QApplication::processEvents();
  EXPECT_EQ(graph.Plot().Geometry().axes[gaX].caption, "Time [ms]");
  EXPECT_EQ(graph.Plot().Geometry().axes[gaY1].caption, "Position [mm]");
  EXPECT_DOUBLE_EQ(graph.Plot().OriginX(), 0.0);
  // The divisions of the x axis together span 700, the curve's 0.7 s shown in milliseconds.
  EXPECT_NEAR(graph.Plot().DivValueX() * graph.Plot().DivCountX(), 700.0, 1e-9);
  const QImage picture = graph.Panel().grab().toImage();
  EXPECT_GT(Pixels(picture, Blue), 300) << "the curve is drawn";
  Save(graph.Panel(), "screenshot-curve-graph.png");

  // Only manual curves open their values.
  graph.EditValues();
  // The wizard made this curve as point to point, so EditValues opens no data window for it.
  EXPECT_EQ(TCurveDataViewForm::Find(curve), nullptr);

  // Panning left of time 0 still draws from the first sample.
  graph.Plot().SetOriginX(-200);
  // With the origin at -200 ms the plot still has to show more than 300 blue pixels.
  EXPECT_GT(Pixels(graph.Panel().grab().toImage(), Blue), 300);
}

TEST_F(CurveWindows, ThePreviewMarksASpeedBeyondTheDrivesLimit) {
  TCurveService& service = Curves(Connect());
  TCurveListViewForm list;
  list.Bind(&service);
  // 3000 mm/s is above the drive's limit. The acceleration of 100000 is large enough that the
  // curve reaches that speed.
  TWizardForm& wizard = WizardToLengthPage(list, "3000", "100000");
  // The demo drive's speed limit (Limits directory) is 2000 mm/s.
  wizard.SetDriveLimits({2.0, 200.0, 200.0});
  // Once the length is set, the limit text names the 2000 mm/s limit that 2.0 stands for in
  // SetDriveLimits.
  wizard.LengthEdit().setValue(501);
  EXPECT_EQ(wizard.LimitText().text(), QStringLiteral("The speed exceeds the drive's limit of 2000 mm/s. "));
  // The wizard is resized before preview plot 1 is grabbed, so the red limit line has room to be
  // drawn.
  wizard.resize(900, 560);
  EXPECT_GT(Pixels(wizard.PreviewPlot(1).grab().toImage(), Red), 50) << "the limit line is drawn";
  Save(wizard, "screenshot-curve-limits.png");
  // reject is the Cancel path.
  wizard.reject();
  EXPECT_EQ(service.CurveCount(), 0) << "Cancel adds nothing";
}

TEST_F(CurveWindows, TheDataWindowEditsValues) {
  TCurveService& service = Curves(Connect());
  // A manual curve of 0.01 s. SetSamples then gives it four samples of 0, 1, 2 and 3 mm, written
  // in metres.
  TCurve& curve = service.AddGeneratedCurve("Hand", "Manual", "LinPosTime", 0.01, {}, 2);
  curve.SetSamples({0.0, 0.001, 0.002, 0.003});
  TCurveViewForm graph;
  graph.Bind(&curve);
  graph.EditValues();
  ASSERT_NE(TCurveDataViewForm::Find(curve), nullptr) << "the graph opens a manual curve's values";
  TCurveDataViewForm& data = TCurveDataViewForm::For(curve);
  EXPECT_EQ(TCurveDataViewForm::Find(curve), &data) << "one window per curve";
  data.Show();
  // The grid shows values in millimetres with three decimals, so the stored 0.001 reads "1.000".
  EXPECT_EQ(data.Grid().horizontalHeaderItem(1)->text(), QStringLiteral("Value [mm]"));
  ASSERT_EQ(data.Grid().rowCount(), 4);
  EXPECT_EQ(data.Grid().item(1, 1)->text(), QStringLiteral("1.000"));

  // Each change waits for its turn of the curve service.
  const auto settle = [&] { return RunUntil([&] { return !data.Pending(); }); };
  // Typing 12.5 mm into the cell stores 0.0125 once the service's turn has run.
  data.Grid().item(2, 1)->setText(QStringLiteral("12.5"));
  ASSERT_TRUE(settle());
  EXPECT_DOUBLE_EQ(curve.GetData(2), 0.0125);
  // A comma is not accepted as the decimal sign. The value stays 0.001 and the only result is the
  // recorded message box.
  data.SetValueText(1, "1,5");
  EXPECT_FALSE(data.Pending()) << "a bad number asks for no turn";
  EXPECT_DOUBLE_EQ(curve.GetData(1), 0.001);
  EXPECT_EQ(ui.Boxes.back(), "'1,5' is not a valid floating point value");

  // The insert is asked for while the add is still pending, so only the add takes effect: 4 + 2 =
  // 6 samples.
  data.AddPoints(2);
  data.InsertPoints(1);
  EXPECT_TRUE(data.Pending());
  ASSERT_TRUE(settle());
  EXPECT_EQ(curve.Count(), 6) << "the insert came while the add was pending and was ignored";
  data.Grid().selectRow(0);
  // With row 0 selected, the insert puts one 0 before the old first sample. That gives 7 values:
  // the new 0, the four edited ones, and the two zeros from the add.
  data.InsertPoints(1);
  ASSERT_TRUE(settle());
  EXPECT_EQ(curve.Samples(), (std::vector<double>{0, 0, 0.001, 0.0125, 0.003, 0, 0}));
  // The grid catches up after the curve, so its row count is waited for separately.
  ASSERT_TRUE(RunUntil([&] { return data.Grid().rowCount() == 7; }));
  data.Grid().clearSelection();
  // Row 5 is one of the two appended zeros. Removing it brings the count back to 6.
  data.Grid().selectRow(5);
  data.RemoveSelected();
  ASSERT_TRUE(settle());
  EXPECT_EQ(curve.Count(), 6);

  // A change asked for before the sample count changed does nothing in its turn.
  data.SetValueText(0, "7");
  // AddPoint changes the count to 7 before the queued change to row 0 gets its turn, so that
  // change is dropped and sample 0 stays 0.
  curve.AddPoint(0.0);
  ASSERT_TRUE(settle());
  EXPECT_DOUBLE_EQ(curve.GetData(0), 0.0);
  // Removes the point just added, so the curve is back to 6 samples before the import.
  curve.DeletePoint(6);

  const std::string file = Root() + "values.csv";
  std::ofstream(file) << "1\n2\n3\n";
  // The three lines are appended, giving 6 + 3 = 9. Sample 6 reads 1.0, so imported values are
  // stored as written, not converted from millimetres.
  data.ImportFrom(file);
  ASSERT_TRUE(settle());
  EXPECT_EQ(curve.Count(), 9) << "every line is appended";
  EXPECT_DOUBLE_EQ(curve.GetData(6), 1.0);
  std::ofstream(file) << "4\nfive\n";
  // "five" cannot be read, so the whole import is dropped: the count stays 9, not 10 or 11.
  data.ImportFrom(file);
  ASSERT_TRUE(settle());
  EXPECT_EQ(curve.Count(), 9) << "a bad line adds nothing";
  data.ExportTo(Root() + "out.csv");
  std::ifstream in(Root() + "out.csv");
  std::string first;
  std::getline(in, first);
  // The first exported line is sample 0, which is 0.
  EXPECT_EQ(first, "0");
  ASSERT_TRUE(RunUntil([&] { return data.Grid().rowCount() == 9; }));
  Save(data, "screenshot-curve-data.png");
  data.close();
  // The window is unregistered only when its deferred delete runs. That is why posted deletes are
  // flushed before Find is checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(TCurveDataViewForm::Find(curve), nullptr);
}

TEST_F(CurveWindows, CurvesWrittenToTheObjectSectorReadBack) {
  TCurveService& service = Curves(Connect());
  // Two curves of different kinds, so the sector has to hold both. The Move samples are kept to
  // compare with what is read back.
  service.AddGeneratedCurve("Lift", "Ramp", "LinPosTime", 0.25, {0, 0.05}, 64);
  const TProfileLimits move{0, 0.1, 0.2, 1, 1};
  service.AddGeneratedCurve("Move", "Point To Point", "LinPosTime", PointToPointTime(move), move, 701);
  const std::vector<double> written = service.CurveAt(1).Samples();
  TCurveListViewForm list;
  list.Bind(&service);
  list.Panel().resize(800, 300);

  list.WriteObjectSector(false);
  // The status changes as soon as the write is asked for. The wait below ends on the first status
  // that differs from it.
  EXPECT_EQ(list.StatusText(), "Writing object sector...");
  ASSERT_TRUE(RunUntil(
      [&] {
        QApplication::processEvents();
        return list.StatusText() != "Writing object sector...";
      },
      60000));
  EXPECT_EQ(list.StatusText(), "Writing object sector: done, 2 curves") << ::testing::PrintToString(log.Lines);

  // All curves are deleted first, so the two found afterwards can only have come from the drive.
  service.DeleteAllCurves();
  list.ReadObjectSector(false);
  ASSERT_TRUE(RunUntil(
      [&] {
        QApplication::processEvents();
        return list.StatusText() != "Reading object sector...";
      },
      60000));
  EXPECT_EQ(list.StatusText(), "Reading object sector: done, 2 curves") << ::testing::PrintToString(log.Lines);
  ASSERT_TRUE(RunUntil([&] { return list.List().topLevelItemCount() == 2; }));
  EXPECT_EQ(list.RowTexts(1)[0], "Move");
  ASSERT_EQ(service.CurveAt(1).Count(), 701);
  // Compares each sample to within 1e-6 and prints the index of the first one that differs. ASSERT
  // stops at that first mismatch.
  for (size_t i = 0; i < written.size(); ++i) ASSERT_NEAR(service.CurveAt(1).Samples()[i], written[i], 1e-6) << i;
  Save(list.Panel(), "screenshot-curve-list.png");
}

// Answers every question with Yes.
class TYesUserInterface : public TRecordingUserInterface {
public:
  // The text is recorded the way the recording interface records it. `done` gets mbYes only when a
  // callback was passed.
  void MessageBox(const std::string& text, TMsgDlgType, unsigned, TMsgDlgButton, TButtonAnswer done) override {
    Boxes.push_back(text);
    if (done) done(mbYes);
  }
};

TEST_F(CurveWindows, JoinAsksAboutGapsThenForTheLength) {
  TCurveService& service = Curves(Connect());
  // A ends at 0.001, where B starts, but B ends at 0.002 and C starts at 0.005. So only the step
  // from curve 2 to curve 3 is reported.
  service.AddGeneratedCurve("A", "Ramp", "LinPosTime", 1, {0, 0.001}, 5);
  service.AddGeneratedCurve("B", "Ramp", "LinPosTime", 1, {0.001, 0.002}, 3);
  service.AddGeneratedCurve("C", "Ramp", "LinPosTime", 2, {0.005, 0.006}, 3);
  TCurveListViewForm list;
  list.Bind(&service);

  // A gap between B and C: the default answer No ends the join.
  list.Select({0, 1, 2});
  list.JoinCurves();
  EXPECT_EQ(ui.Boxes, (std::vector<std::string>{
                          "End point in curve 2 and start point in curve 3 are not the same. Proceed anyway?"}));
  // With the fixture's interface the question gets its default answer, No, and the join stops
  // before any length dialog appears.
  EXPECT_EQ(list.Panel().findChild<TBtnRightDlg*>(), nullptr);

  TYesUserInterface yes;
  SetUserInterface(&yes);
  list.JoinCurves();
  TBtnRightDlg* dialog = list.Panel().findChild<TBtnRightDlg*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Asking for curve length"));
  EXPECT_EQ(dialog->Label().text(), QStringLiteral("The proposed length for the curve is 17."));
  EXPECT_EQ(dialog->SpinEdit().value(), 17);
  // Beyond the maximum: the value goes back to it and the dialog stays.
  dialog->SpinEdit().setValue(5000);
  // The allowed range is 4 to 4096, as the two messages show. A value outside it makes CheckRange
  // false and records a message.
  EXPECT_FALSE(dialog->CheckRange());
  EXPECT_EQ(yes.Boxes.back(), "Value is too large. Max value is 4096");
  dialog->SpinEdit().setValue(3);
  EXPECT_FALSE(dialog->CheckRange());
  EXPECT_EQ(yes.Boxes.back(), "Value is too small. Min value is 4");
  // A value within range is set before accept, so the join goes ahead with 17 samples.
  dialog->SpinEdit().setValue(17);
  dialog->accept();
  ASSERT_TRUE(RunUntil([&] { return service.CurveCount() == 4 && !list.Pending(); }));
  // Restored before the test ends, so the global interface no longer points at `yes`, a local that
  // goes out of scope with the test.
  SetUserInterface(&ui);
  const TCurve& joined = service.CurveAt(3);
  EXPECT_EQ(joined.Name(), "Untitled");
  EXPECT_EQ(joined.WizardType(), "Manual");
  // The joined curve lasts 1 + 1 + 2 = 4 s, the sum of the three curves' times.
  EXPECT_DOUBLE_EQ(joined.Time(), 4.0);
  EXPECT_EQ(joined.Count(), 17);
  ASSERT_TRUE(RunUntil([&] { return list.List().topLevelItemCount() == 4; }));
}

TEST_F(CurveWindows, ItemsShowTheirWindowsAndProfilesAreAdded) {
  // `views` lives for the whole test. With it in place, the service's and the curve's tree items
  // carry view factories that return the list and the graph forms.
  TCurveViews views;
  TDevice& device = Connect();
  TCurveService& service = Curves(device);
  TCurve& curve = service.AddGeneratedCurve("Lift", "Ramp", "LinPosTime", 0.25, {0, 0.05}, 64);
  ASSERT_NE(service.TreeItem().ViewFactory(), nullptr);
  EXPECT_NE(dynamic_cast<TCurveListViewForm*>(&service.TreeItem().ViewFactory()->GetView()), nullptr);
  ASSERT_NE(curve.TreeItem()->ViewFactory(), nullptr);
  auto* graph = dynamic_cast<TCurveViewForm*>(&curve.TreeItem()->ViewFactory()->GetView());
  ASSERT_NE(graph, nullptr);

  TProfileService profiles(device, nullptr);
  ASSERT_NE(profiles.TreeItem().ViewFactory(), nullptr);
  TProfileListViewForm list;
  list.Bind(&profiles);
  // The new profile dialog starts with the name "NewProfile". Accepting it adds the profile at
  // once, while the list row appears only after events run.
  list.AddNewProfile();
  ASSERT_NE(list.NewProfileDialog(), nullptr);
  EXPECT_EQ(list.NewProfileName()->text(), QStringLiteral("NewProfile"));
  list.NewProfileName()->setText(QStringLiteral("Lift"));
  list.NewProfileDialog()->accept();
  ASSERT_EQ(profiles.ProfileCount(), 1);
  EXPECT_EQ(profiles.ProfileAt(0).Name(), "Lift");
  ASSERT_TRUE(RunUntil([&] { return list.List().topLevelItemCount() == 1; }));
  EXPECT_NE(profiles.ProfileAt(0).TreeItem()->ViewFactory(), nullptr);
}

// The installation's form demo with its form on the screen: the operator types a distance and a
// speed and clicks "Write"; the move is generated and written to the drive's object sector.
TEST_F(CurveWindows, TheFormDemoWritesTheMoveTheOperatorAskedFor) {
  TCurveService& service = Curves(Connect());
  TQtScriptForm* form = nullptr;
  // The factory keeps a pointer to the form it makes, so the test can reach its controls. It is
  // cleared again once the task is done.
  SetScriptFormWindowFactory([&](const std::string& caption, int width, int height) {
    auto made = std::make_unique<TQtScriptForm>(caption, width, height);
    form = made.get();
    return made;
  });
  std::ifstream in(std::string(TOLVEK_BIN_DIR) + "/Scripts/Form.sct");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The demo waits for the drive AUTOLOGIN names; here the drive is the fixture's.
  for (size_t at = text.find("'Box1'"); at != std::string::npos; at = text.find("'Box1'")) text.replace(at, 6, "'Drive1'");
  TRef<TSLObject> block(storage->StrToObj(text));
  TScriptTask task(storage.get());
  TRef<TSLContextImplementation> context = storage->CreateContext();
  task.SetContext(context.Get());
  task.SetBlock(CastObj<TSLBlock>(block.Get()));
  task.Start();
  // If the form never shows, the task's error text explains why.
  ASSERT_TRUE(RunUntil([&] { return form && form->Window().isVisible(); })) << task.GetErrorText();
  EXPECT_EQ(form->Window().windowModality(), Qt::ApplicationModal);
  // Each edit is cleared and then typed into the way an operator would type.
  for (const auto& [name, value] : {std::pair{"Distance", "50"}, std::pair{"Speed", "100"}}) {
    auto* edit = qobject_cast<QLineEdit*>(form->ControlWidget(name));
    ASSERT_NE(edit, nullptr) << name;
    edit->clear();
    QTest::keyClicks(edit, QString::fromLatin1(value));
  }
  Save(form->Window(), "screenshot-curve-form.png");
  QTest::mouseClick(qobject_cast<QPushButton*>(form->ControlWidget("Ok")), Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return !task.IsBusy(); }, 60000));
  SetScriptFormWindowFactory(nullptr);
  EXPECT_EQ(task.GetErrorText(), "") << ::testing::PrintToString(log.Lines);
  EXPECT_TRUE(log.Has("***INFO: form: wrote the move to the object sector")) << ::testing::PrintToString(log.Lines);
  ASSERT_EQ(service.CurveCount(), 1);
  // The typed 50 mm and 100 mm/s come back as 0.05 and 0.1, in metres.
  EXPECT_DOUBLE_EQ(service.CurveAt(0).EndPoint(), 0.05);
  EXPECT_DOUBLE_EQ(service.CurveAt(0).MaxSpeed(), 0.1);
  // What went to the drive reads back.
  service.DeleteAllCurves();
  // After the delete, this run of the service brings back from the drive the single curve the form
  // wrote.
  Run(service, true);
  ASSERT_EQ(service.CurveCount(), 1);
  EXPECT_EQ(service.CurveAt(0).Name(), "Move");
}

}  // namespace
}  // namespace tolvek::testing
