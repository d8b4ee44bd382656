// Charts in a document: a plot box holds a grid, its axes and its graphs. The box is created
// with a bottom axis (X) and a left axis (the first Y); more axes and graphs are added. Axes
// with visible labels take room beside the grid; the grid is what remains of the box's inner
// rectangle. Graphs pull their points from callbacks the user supplies and are drawn clipped
// to the grid; long series are thinned per pixel column on the way (see column_reducer.h).
// The axes and graphs live as long as the box that made them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plot/pl_box.h"
#include "plot/pl_canvas.h"

namespace tolvek {

enum TPLAxisSide { asLeft = 0, asRight = 1, asTop = 2, asBottom = 3 };

class TPLPlotAxis : public TPLObject {
public:
  explicit TPLPlotAxis(TPLAxisSide side) : side(side) {}

  TPLAxisSide side;
  double origin = 0;
  double span = 1.0;
  double tickReference = 0;
  double tickStep = 0;  // 0: the absolute span
  bool labelsVisible = true;
  int labelDigits = 8;
  std::string caption;
  int fontIndex = 0;
  TPLColor color = clBlack;

  bool Vertical() const { return side == asLeft || side == asRight; }
  // The values of the ticks, from the origin's end; none when the step gives no sensible
  // number of them.
  std::vector<double> Ticks() const;
  // Document position of `v` on the grid (vertical axes count upwards from its bottom).
  int Map(double v) const;
  // Map before rounding as offset + scale * v, for mapping many points at once.
  void Affine(double& scale, double& offset) const;

  // Set by the plot box's layout.
  TPLRect grid;
  int room = 0;      // room the labels take beside the grid
  int distance = 0;  // room of the axes between this one and the grid
  int fontHeight = 0;

  void Measure(TPLContext& context);
  void Process(TPLPass pass, TPLContext& context) override;
  const char* ClassName() const override { return "TPLPlotAxis"; }
};

// Dotted lines at every tick of its two axes, then a solid frame.
class TPLPlotGrid : public TPLObject {
public:
  TPLPlotAxis* xAxis = nullptr;
  TPLPlotAxis* yAxis = nullptr;
  TPLRect rect;

  void Process(TPLPass pass, TPLContext& context) override;
  const char* ClassName() const override { return "TPLPlotGrid"; }
};

enum TPLGraphMode { gmLines = 0, gmPoints = 1 };

class TPLPlotGraph : public TPLObject {
public:
  // (x, y, end): the point, or end true when there is none.
  using TPointCallback = std::function<void(double& x, double& y, bool& end)>;

  TPLColor color = clBlack;
  int lineWidth = 0;  // document units
  int mode = gmLines;
  bool visible = true;
  TPLPlotAxis* xAxis = nullptr;
  TPLPlotAxis* yAxis = nullptr;
  TPointCallback OnFirstPoint;
  TPointCallback OnNextPoint;

  void Process(TPLPass pass, TPLContext& context) override;
  const char* ClassName() const override { return "TPLPlotGraph"; }

private:
  std::vector<TPLPoint> points_;
};

class TPLPlotBox : public TPLClipBox {
public:
  TPLPlotBox();

  TPLPlotAxis& XAxis() { return *xAxis_; }
  TPLPlotAxis& YAxis() { return *yAxis_; }
  TPLPlotAxis& AddAxis(TPLAxisSide side);
  // A graph on the X axis and the first Y axis.
  TPLPlotGraph& AddGraph();
  TPLPlotGrid& Grid() { return *grid_; }
  // The grid's rectangle inside the box's inner rectangle, after the last layout.
  TPLRect GridRect() const { return grid_->rect; }

  const char* ClassName() const override { return "TPLPlotBox"; }

protected:
  void Layout(TPLContext& context) override;
  void PaintChildren(TPLContext& context) override;

private:
  TPLRef<TPLPlotAxis> xAxis_;
  TPLRef<TPLPlotAxis> yAxis_;
  TPLRef<TPLPlotGrid> grid_;
  std::vector<TPLRef<TPLPlotAxis>> axes_;
  std::vector<TPLRef<TPLPlotGraph>> graphs_;
};

}  // namespace tolvek
