// The plotting control's arithmetic: layout of the diagram and labels, value mapping, panning
// and read-out, and how plotted objects are read.
#include <gtest/gtest.h>

#include "plot/graph_geometry.h"

namespace tolvek {
namespace {

// Labels of 8 digits of "0" 7 pixels wide, text 14 high: margins left and right 56 + 14, top
// 21 + 7, bottom 28 + 14.
constexpr int kZero = 7, kText = 14;
// Each side takes 8 * 7 + 14 = 70 pixels for eight-digit labels and the gap beside them.
constexpr int kSide = 8 * kZero + kText;

TEST(PlotGraphGeometry, WholeDivisionsOnly) {
  struct Case {
    const char* what;
    int areaWidth, areaHeight;  // what the margins leave
    int divX, divY, xLabels;
  } cases[] = {
      {"275 pixels hold 5 divisions of 50 and 6 labels", 275, 200, 5, 5, 6},
      {"exactly 250", 250, 199, 5, 4, 6},
      {"narrower than one division still holds one", 10, 5, 1, 1, 2},
  };
  for (const auto& c : cases) {
    TGraphGeometry g;
    // The area is padded with 70 on each side, 28 above and 42 below. Divisions are 50 pixels wide
    // and 40 high, and the count is the area divided by that, but at least 1: 275 / 50 = 5, 199 /
    // 40 = 4, 10 / 50 = 0 raised to 1.
    g.Layout(c.areaWidth + 2 * kSide, c.areaHeight + 28 + 42, kZero, kText);
    EXPECT_EQ(g.DivCountX(), c.divX) << c.what;
    EXPECT_EQ(g.DivCountY(), c.divY) << c.what;
    EXPECT_EQ(g.Diagram().left, kSide) << c.what;
    // The diagram includes its closing grid line, so it is one pixel wider than its divisions and
    // may exceed the area by that pixel, as with 250.
    EXPECT_EQ(g.Diagram().Width(), c.divX * 50 + 1) << c.what;
    EXPECT_EQ(g.Diagram().Height(), c.divY * 40 + 1) << c.what;
    EXPECT_EQ(g.Diagram().bottom, c.areaHeight + 28 + 42 - 42) << c.what;
    // There is an X label for each vertical grid line, so one more label than divisions.
    EXPECT_EQ(g.Labels(gaX).size(), static_cast<size_t>(c.xLabels)) << c.what;
    EXPECT_EQ(g.Labels(gaY1).size(), static_cast<size_t>(c.divY + 1)) << c.what;
  }
}

TEST(PlotGraphGeometry, NoY2LabelsFreeTheirWidth) {
  TGraphGeometry g;
  g.axes[gaY2].labDigits = 0;
  // Without Y2 labels the right margin is only 14 pixels, which leaves 275 for 5 divisions. With 8
  // digits it grows to 70, which leaves 219, so only 4 divisions fit.
  g.Layout(kSide + 275 + kText, 300, kZero, kText);
  EXPECT_EQ(g.DivCountX(), 5);
  EXPECT_TRUE(g.Labels(gaY2).empty());
  g.axes[gaY2].labDigits = 8;
  g.Layout(kSide + 275 + kText, 300, kZero, kText);
  EXPECT_EQ(g.DivCountX(), 4);
}

TEST(PlotGraphGeometry, LabelsShowTheirLinesValue) {
  TGraphGeometry g;
  g.axes[gaX].origin = -1.5;
  g.axes[gaX].divValue = 0.25;
  g.axes[gaY1].origin = 2147483000;
  g.axes[gaY1].divValue = 500;
  g.axes[gaY1].labFormat = "0";
  g.axes[gaY2].divValue = -1e12;
  g.axes[gaY2].labFormat = "0.0#";
  // This leaves 100 pixels across and 80 down, which gives 2 divisions on each axis and 3 labels
  // per axis.
  g.Layout(2 * kSide + 100, 70 + 80, kZero, kText);
  ASSERT_EQ(g.Labels(gaX).size(), 3u);
  // Label i is origin + i * divValue, so -1.5, -1.25 and -1.0. gaX keeps its default format, which
  // prints two decimals.
  EXPECT_EQ(g.Labels(gaX)[0].text, "-1.50");
  EXPECT_EQ(g.Labels(gaX)[2].text, "-1.00");
  // Centred under its grid line, half a text height below the diagram.
  const int bottom = 150 - 42;
  EXPECT_EQ(g.Diagram().bottom, bottom);
  // The label is 8 characters of 7 pixels, so 56 wide and centred on the line at kSide + 50. Its
  // top is half a text height (7) below the diagram, and it is 14 high.
  EXPECT_EQ(g.Labels(gaX)[1].rect, (TPLRect{kSide + 50 - 28, bottom + 7, kSide + 50 + 28, bottom + 21}));
  EXPECT_EQ(g.Labels(gaY1)[0].text, "2147483000");
  EXPECT_EQ(g.Labels(gaY1)[1].text, "2147483500");
  // 2147483000 + 2 * 500 is beyond the 32-bit signed range, so the text shows its upper limit.
  EXPECT_EQ(g.Labels(gaY1)[2].text, "2147483647") << "clamped";
  // -1e12 is below the 32-bit range. It prints as the lower limit, with the single fixed decimal
  // of "0.0#".
  EXPECT_EQ(g.Labels(gaY2)[1].text, "-2147483648.0");
  // Y1 labels end half a text height left of the diagram, centred on their line.
  TPLRect y1 = g.Labels(gaY1)[1].rect;
  EXPECT_EQ(y1.right, kSide - 7);
  EXPECT_EQ(y1.top + 7, g.Diagram().bottom - 1 - 40);
  EXPECT_EQ(g.Labels(gaY2)[0].rect.left, g.Diagram().right + 7);
}

TEST(PlotGraphGeometry, PictureFormat) {
  struct Case {
    double value;
    const char* format;
    const char* text;
  } cases[] = {
      {3.14159, "0.00", "3.14"}, {2.5, "0", "3"},         {-2.5, "0", "-3"},
      {1.5, "0.0#", "1.5"},      {1.25, "0.0#", "1.25"},  {1e30, "0.00", "2147483647.00"},
      {-1e30, "0", "-2147483648"}, {0.005, "0.00", "0.01"},
  };
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. "#" drops a trailing zero, so
  // 1.5 prints as "1.5". Values are clamped to the 32-bit range before formatting.
  for (const auto& c : cases) EXPECT_EQ(FormatGraphLabel(c.value, c.format), c.text) << c.value << " " << c.format;
}

TEST(PlotGraphGeometry, DragMovesTheOriginsByThePixelDifference) {
  TGraphGeometry g;
  // divValue is the value of one division: 50 over 50 pixels gives 1 per pixel, and 4 over 40
  // gives 0.1.
  g.axes[gaX].divValue = 50;  // 1 per pixel
  g.axes[gaY1].divValue = 4;  // 0.1 per pixel
  g.axes[gaY2].divValue = -40;
  g.Layout(400, 300, kZero, kText);
  // The X origin grows by dx pixels times 1. The Y origins grow by -dy times their per-pixel
  // value: Y1 gains 20 * 0.1 = 2, and Y2 gains 20 * (-40 / 40) = -20.
  g.Pan(10, 0);  // dragged 10 pixels to the left
  EXPECT_DOUBLE_EQ(g.axes[gaX].origin, 10);
  g.Pan(0, -20);  // dragged 20 pixels down
  EXPECT_DOUBLE_EQ(g.axes[gaY1].origin, 2);
  EXPECT_DOUBLE_EQ(g.axes[gaY2].origin, -20);
  EXPECT_DOUBLE_EQ(g.axes[gaX].origin, 10);
}

TEST(PlotGraphGeometry, ValuesAndPixels) {
  TGraphGeometry g;
  g.axes[gaX].origin = 100;
  g.axes[gaX].divValue = 10;  // 0.2 per pixel
  g.axes[gaY1].origin = -5;   // 0.025 per pixel
  g.Layout(2 * kSide + 200, 70 + 160, kZero, kText);
  ASSERT_EQ(g.DivCountY(), 4);
  // At 0.2 per pixel, 101 lies 1 above the origin, which is 5 pixels. 100.25 gives 1.25 and rounds
  // to 1, while 100.35 gives 1.75 and rounds to 2.
  EXPECT_EQ(g.PixelX(101), 5);
  EXPECT_EQ(g.PixelX(100.25), 1) << "rounded";
  EXPECT_EQ(g.PixelX(100.35), 2) << "rounded";
  EXPECT_EQ(g.PixelY(-4, gaY1), 40);
  // Diagram y is flipped against the 160 pixels between the top and the bottom grid line: 160 - 40
  // = 120.
  EXPECT_EQ(g.DiagramPoint(5, 40), (TPLPoint{5, 120}));
  EXPECT_DOUBLE_EQ(g.ValueX(5), 101);
  EXPECT_DOUBLE_EQ(g.ValueY(120, gaY1), -4);
  EXPECT_DOUBLE_EQ(g.ValueY(160, gaY1), -5) << "the bottom grid line is the origin";
}

TEST(PlotGraphGeometry, TraceReadsPointsWhileTheyAreValidAndInside) {
  TGraphGeometry g;
  g.axes[gaX].divValue = 50;  // 1 per pixel
  // 80 per 40 pixels gives 2 per pixel, so y = 20 is 10 pixels above the bottom line at 80, which
  // is 70.
  g.axes[gaY2].divValue = 80;  // 2 per pixel
  g.Layout(2 * kSide + 100, 70 + 80, kZero, kText);  // 100 x 80 pixels
  std::vector<std::pair<double, double>> points;
  size_t next = 0;
  double firstAt = -1;
  TGraphSource source;
  source.yAxis = gaY2;
  source.OnSetFirst = [&](double originX) {
    firstAt = originX;
    next = 0;
  };
  source.OnGetValue = [&](double& x, double& y, bool& valid) {
    valid = next < points.size();
    if (valid) std::tie(x, y) = points[next++];
  };
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> in;
    std::vector<TPLPoint> out;
  } cases[] = {
      {"until invalid", {{0, 0}, {10, 20}, {20, 40}}, {{0, 80}, {10, 70}, {20, 60}}},
      {"the first point even outside", {{-5, 0}, {10, 20}}, {{-5, 80}, {10, 70}}},
      {"until a point lies right of the diagram", {{0, 0}, {100, 0}, {101, 0}, {50, 0}}, {{0, 80}, {100, 80}}},
      {"none", {}, {}},
  };
  for (const auto& c : cases) {
    points = c.in;
    std::vector<TPLPoint> out;
    // TraceGraph first calls OnSetFirst with the X origin (0). It then reads points until one is
    // invalid or lies right of the 100-pixel width. A point at 101 ends the trace and is not kept,
    // and the point after it is never read. The first point is kept even when it lies left of the
    // diagram.
    TraceGraph(g, source, out);
    EXPECT_EQ(out, c.out) << c.what;
    EXPECT_EQ(firstAt, 0) << c.what;
  }
  // An invisible source adds no points.
  source.visible = false;
  std::vector<TPLPoint> out;
  points = {{0, 0}, {1, 1}};
  next = 0;
  TraceGraph(g, source, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace tolvek
