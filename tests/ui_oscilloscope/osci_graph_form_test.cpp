// The oscilloscope's windows on the offscreen platform, for an oscilloscope of the simulated
// drive: Start shows the run's status texts in order and draws the sine of a monitor signal,
// Fit View frames it, the settings dialog turns an impossible recording time into the nearest
// possible one, and an image export writes the plot. With TOLVEK_SCREENSHOT set the view also
// saves its picture there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <cstdlib>

#include "../oscilloscope/osci_test_drive.h"
#include "osci_ui_fixture.h"
#include "ui/oscilloscope/osci_graph_form.h"
#include "ui/oscilloscope/osci_plot_widget.h"
#include "ui/oscilloscope/osci_set_view.h"

namespace tolvek::testing {
namespace {

// Pixels of the curve's colour (channel 1 draws in red) in the plot's picture.
int RedPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++count;
    }
  return count;
}

class OsciGraphForm : public OsciEndToEnd {
protected:
  OsciGraphForm() { OsciApplication(); }
};

TEST_F(OsciGraphForm, StartShowsTheRunAndDrawsTheSine) {
  TDevice& device = ConnectWith({});
  TOsciService& service = Osci(device);
  TOsciClient& scope = service.CreateOscilloscope("Position", nullptr);
  TChannelSettings& ch = scope.UserSettings.Channels.at(0);
  ch.ChannelOn = true;
  ch.DirName = "Monitor";
  ch.VarName = "ActPosition";
  ch.VarRamAddr = 0x050004;  // a sine of ±50000 over 4 s
  ch.VarSize = 4;
  ch.VarType = kVarTypeSInt32;
  scope.UserSettings.NrOfSamples = 201;
  scope.UserSettings.RecTime = 200 * 0.005;  // a quarter of its period
  scope.DisplaySettings.Axis(0).Visible = true;

  TOsciGraphForm form;
  form.Bind(&scope);
  form.Panel().resize(900, 520);
  std::vector<std::string> shown;
  auto show = scope.OnStatusText;
  scope.OnStatusText = [&](const std::string& text) {
    shown.push_back(text);
    show(text);
  };
  bool ended = false;
  auto runEvent = scope.OnRunEvent;
  scope.OnRunEvent = [&](int code) {
    runEvent(code);
    if (code != 0) ended = true;
  };
  form.StartStop();
  ASSERT_TRUE(RunUntil([&] { return ended; })) << ::testing::PrintToString(shown);
  EXPECT_EQ(shown, (std::vector<std::string>{"Waiting for oscilloscope service", "Sampling started", "Sampling end",
                                             "Read data channel 1", "Ready"}));
  EXPECT_EQ(form.StatusText(), "Ready");
  ASSERT_TRUE(scope.HasData);

  form.FitView();
  double max = 0, min = 0;
  scope.Channels[0].GetMaxMin(max, min);
  EXPECT_GT(max - min, 10000.0) << "a quarter period of the sine moves";
  const auto& axis = scope.DisplaySettings.Axis(0);
  EXPECT_NEAR(axis.DivWidth * 8, (max - min) * (1 + 2.0 / 40), 1e-6);
  EXPECT_NEAR(axis.Offset, (max + min) / 2, 1e-6);
  EXPECT_DOUBLE_EQ(scope.DisplaySettings.AxisX.DivWidth, scope.ActiveSettings.RecTime / 10);

  const QImage picture = form.Panel().grab().toImage();
  EXPECT_GT(RedPixels(picture), 300) << "the curve is drawn";
  if (const char* path = std::getenv("TOLVEK_SCREENSHOT")) picture.save(QString::fromUtf8(path));

  const std::string png = Root() + "plot.png";
  ASSERT_TRUE(form.ExportImage(png));
  QImage exported(QString::fromStdString(png));
  EXPECT_EQ(exported.width(), 1000);
  EXPECT_GT(RedPixels(exported), 300);

  // Cursors read the values at two times and their difference.
  form.Plot().CursorA = 0.0;
  form.Plot().CursorB = 0.5;
  const std::string cursors = form.Plot().CursorText();
  EXPECT_NE(cursors.find("dt=0.5 s"), std::string::npos) << cursors;
  EXPECT_NE(cursors.find("Monitor: ActPosition="), std::string::npos) << cursors;
}

TEST_F(OsciGraphForm, TheSettingsDialogKeepsOnlyPossibleRecordingTimes) {
  TDevice& device = ConnectWith({});
  TOsciService& service = Osci(device);
  TOsciClient& scope = service.CreateOscilloscope("Timing", nullptr);
  TOsciGraphForm form;
  form.Bind(&scope);
  form.OpenSettings();
  TOsciSetView& dialog = *form.SettingsDialog();
  ASSERT_DOUBLE_EQ(dialog.Settings().IncrTime, 0.001);
  struct Case {
    const char* what;
    const char* entered;
    const char* shown;
    double stored;
    const char* message;
  };
  // 100 samples at 1 ms: recording times are whole multiples of 99 ms.
  const Case cases[] = {
      {"below one period: the minimum", "30", "99", 0.099, "Recording time must be greater than 99 ms"},
      {"the nearest multiple", "250", "297", 0.297, nullptr},
      {"not a number: kept", "soon", "297", 0.297, "'soon' is not a valid floating point value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.Boxes.clear();
    dialog.RecTimeEdit()->setText(QString::fromUtf8(c.entered));
    dialog.RecTimeEntered();
    EXPECT_EQ(dialog.RecTimeEdit()->text().toStdString(), c.shown);
    EXPECT_NEAR(dialog.Settings().RecTime, c.stored, 1e-12);
    EXPECT_EQ(ui.Boxes, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }
  dialog.SamplesEdit()->setText("1");
  dialog.SamplesEntered();
  EXPECT_EQ(dialog.Settings().NrOfSamples, 100);
  dialog.SamplesEdit()->setText("200");
  dialog.SamplesEntered();
  EXPECT_NEAR(dialog.Settings().RecTime, 0.597, 1e-12) << "the sample period is kept";
}

}  // namespace
}  // namespace tolvek::testing
