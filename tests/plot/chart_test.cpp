// Charts: axis ticks and mapping, the grid and labels a plot box paints, and its graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fake_canvas.h"
#include "plot/pl_chart.h"
#include "plot/pl_document.h"
#include "plot/pl_error.h"

namespace tolvek {
namespace {

using test::TUnitContext;

TEST(PlotAxis, Ticks) {
  struct Case {
    const char* what;
    double origin, span, reference, step;
    std::vector<double> ticks;
  } cases[] = {
      {"every step from the origin", 0, 10, 0, 2, {0, 2, 4, 6, 8, 10}},
      {"first tick rounded up into the span", 0.5, 10, 0, 2, {2, 4, 6, 8, 10}},
      {"reference shifts the ticks", 0, 10, 1, 4, {1, 5, 9}},
      {"negative span counts down", 10, -10, 0, 2.5, {10, 7.5, 5, 2.5, 0}},
      {"step 0 means the absolute span", 0, -3, 0, 0, {0, -3}},
      {"decimal steps land on zero exactly", -0.3, 0.6, 0, 0.1, {-0.3, -0.2, -0.1, 0, 0.1, 0.2, 0.3}},
      {"a step too small for any page gives none", 0, 1, 0, 1e-9, {}},
      {"zero span and step give none", 5, 0, 0, 0, {}},
      {"non-finite origin gives none", INFINITY, 1, 0, 1, {}},
  };
  for (const auto& c : cases) {
    TPLPlotAxis axis(asBottom);
    axis.origin = c.origin;
    axis.span = c.span;
    axis.tickReference = c.reference;
    axis.tickStep = c.step;
    auto ticks = axis.Ticks();
    ASSERT_EQ(ticks.size(), c.ticks.size()) << c.what;
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], 1e-12) << c.what;
    if (!ticks.empty() && c.ticks.size() > 3) {
      EXPECT_EQ(ticks[3], c.ticks[3]) << c.what;
    }
  }
}

TEST(PlotAxis, MapsValuesOntoTheGrid) {
  TPLPlotAxis x(asBottom), y(asLeft);
  x.grid = y.grid = {900, 100, 9600, 5500};
  x.span = 10;
  y.origin = -50;
  y.span = 100;
  EXPECT_EQ(x.Map(0), 900);
  EXPECT_EQ(x.Map(5), 900 + 4350);
  EXPECT_EQ(x.Map(10), 9600);
  EXPECT_EQ(y.Map(-50), 5500) << "vertical axes count upwards";
  EXPECT_EQ(y.Map(50), 100);
  EXPECT_EQ(x.Map(1e300), 900 + 100000000) << "far values stay far without overflow";
  x.span = 0;
  EXPECT_EQ(x.Map(3), 900);
}

// A plot box 10000 x 6000 as the body's only element, font 0 of size 200.
struct TChartFixture {
  TUnitContext unit;
  TPLRef<TPLDocument> document = MakePL<TPLDocument>();
  TPLRef<TPLPlotBox> plot = MakePL<TPLPlotBox>();

  TChartFixture() {
    document->AddFont("Sans", 200, 0);
    document->pageWidth = 20000;
    document->pageHeight = 20000;
    document->topMargin = document->bottomMargin = document->leftMargin = document->rightMargin = 0;
    document->headerGap = document->footerGap = 0;
    plot->width = 10000;
    plot->height = 6000;
    plot->XAxis().span = 10;
    plot->XAxis().tickStep = 2;
    plot->YAxis().span = 100;
    plot->YAxis().tickStep = 25;
    document->Body().AddBox(plot);
    unit.context.SetDocument(document.Get());
  }
  std::vector<std::string>& Paint() {
    unit.context.Render();
    unit.canvas.calls.clear();
    unit.context.Paint();
    return unit.canvas.calls;
  }
  bool Painted(const std::string& call) {
    auto& calls = unit.canvas.calls;
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
};

TEST(PlotBox, LabelsTakeRoomBesideTheGrid) {
  TChartFixture f;
  f.unit.context.Render();
  // Left labels: 8 digits of 100 and half a line; bottom labels: five half lines; above the
  // grid half a line for the top label, right of it room for the last X label.
  EXPECT_EQ(f.plot->GridRect(), (TPLRect{900, 100, 9600, 5500}));
  f.plot->YAxis().labelsVisible = false;
  f.plot->YAxis().caption = "ignored without labels";
  f.plot->AddAxis(asRight).labelDigits = 3;
  f.unit.context.Render();
  EXPECT_EQ(f.plot->GridRect(), (TPLRect{0, 100, 10000 - 400, 5500}));
  f.plot->XAxis().labelDigits = 0;
  f.plot->AddAxis(asRight).labelDigits = 5;
  f.plot->YAxis().labelsVisible = true;
  f.plot->YAxis().caption = "Volt";
  f.unit.context.Render();
  EXPECT_EQ(f.plot->GridRect(), (TPLRect{900, 300, 10000 - 400 - 600, 5500}));
}

TEST(PlotBox, PaintsGridLabelsAndCaptions) {
  TChartFixture f;
  f.plot->XAxis().caption = "Time";
  f.plot->YAxis().caption = "Volt";
  f.Paint();
  // Grid dotted at X ticks 0, 2, ... 10 and Y ticks 0, 25, ... 100 (the caption moved the top to 300).
  for (int x : {900, 2640, 4380, 6120, 7860, 9600}) EXPECT_TRUE(f.Painted("move " + std::to_string(x) + " 300")) << x;
  for (int y : {5500, 4200, 2900, 1600, 300}) EXPECT_TRUE(f.Painted("move 900 " + std::to_string(y))) << y;
  for (const char* text : {
           "text 0 700 5400",     // left labels right-aligned half a line from the grid, centred on their tick
           "text 100 500 200",    //
           "text 0 850 5600",     // bottom labels centred under their tick, half a line below the grid
           "text 10 9500 5600",   //
           "text Volt 0 0",       // the Y caption above its labels, from their outer edge
           "text Time 5050 5800", // the X caption beyond its labels, centred on the grid
       })
    EXPECT_TRUE(f.Painted(text)) << text;
  EXPECT_TRUE(f.Painted("pen 0 dot"));
  EXPECT_EQ(f.unit.canvas.clipDepth, 0);
}

TEST(PlotBox, LabelsInGeneralFormatWithFourDigits) {
  TChartFixture f;
  f.plot->YAxis().origin = 0.000123456;
  f.plot->YAxis().span = 1e-4;
  f.plot->YAxis().tickReference = 0.000123456;
  f.plot->YAxis().tickStep = 1e-4;
  f.plot->XAxis().origin = 1234567;
  f.plot->XAxis().span = 1;
  f.plot->XAxis().tickReference = 1234567;
  f.Paint();
  auto texts = f.unit.canvas.Texts();
  auto has = [&](const std::string& prefix) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has("0.0001235 ")) << "the smallest fixed notation";
  EXPECT_TRUE(has("1.235E6 "));
}

TEST(PlotBox, GraphsArePulledFromTheirCallbacksAndClippedToTheGrid) {
  TChartFixture f;
  std::vector<std::pair<double, double>> points = {{0, 0}, {5, 50}, {10, 100}};
  size_t next = 0;
  auto& graph = f.plot->AddGraph();
  graph.OnFirstPoint = [&](double& x, double& y, bool& end) {
    next = 0;
    end = points.empty();
    if (!end) std::tie(x, y) = points[next++];
  };
  graph.OnNextPoint = [&](double& x, double& y, bool& end) {
    end = next >= points.size();
    if (!end) std::tie(x, y) = points[next++];
  };
  f.Paint();
  EXPECT_TRUE(f.Painted("clip 900 100 9601 5501"));
  EXPECT_EQ(f.unit.canvas.polyline, (std::vector<TPLPoint>{{900, 5500}, {5250, 2800}, {9600, 100}}));

  // Ten thousand points within the first pixel column: its first (also the lowest value), the
  // highest value and the last point.
  points.clear();
  for (int i = 0; i < 10000; ++i) points.push_back({i * 1e-8, (i % 7) * 10.0});
  f.Paint();
  EXPECT_EQ(f.unit.canvas.polyline, (std::vector<TPLPoint>{{900, 5500}, {900, 2260}, {900, 3880}}));

  graph.mode = gmPoints;
  points = {{0, 0}, {0, 0}, {10, 100}};
  f.Paint();
  EXPECT_TRUE(f.Painted("line 901 5500"));
  EXPECT_TRUE(f.Painted("line 9601 100"));

  graph.visible = false;
  f.unit.canvas.polyline.clear();
  next = 99;
  f.Paint();
  EXPECT_EQ(next, 99u) << "an invisible graph is not asked for points";
}

TEST(PlotBox, AFailingCallbackLeavesTheClipsAsTheyWere) {
  TChartFixture f;
  auto& graph = f.plot->AddGraph();
  graph.OnFirstPoint = [](double& x, double& y, bool& end) {
    x = y = 0;
    end = false;
  };
  graph.OnNextPoint = [](double&, double&, bool&) { throw EPLError("source gone"); };
  f.unit.context.Render();
  EXPECT_THROW(f.unit.context.Paint(), EPLError);
  EXPECT_EQ(f.unit.canvas.clipDepth, 0);
}

}  // namespace
}  // namespace tolvek
