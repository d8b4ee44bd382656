#include "plot/pl_chart.h"

#include <algorithm>
#include <cmath>

#include "plot/column_reducer.h"
#include "plot/pl_context.h"
#include "plot/pl_font.h"
#include "platform/number_text.h"

namespace tolvek {

namespace {

// More ticks than this cannot be told apart on any page; a tiny step would otherwise hang the
// painting in a loop of billions.
constexpr double kMaxTicks = 1000;

// Positions far outside the page stay far outside without overflowing the integer mapping.
constexpr double kFarAway = 1e8;

int RoundClamped(double v) {
  if (!(v > -kFarAway)) return static_cast<int>(-kFarAway);
  if (!(v < kFarAway)) return static_cast<int>(kFarAway);
  return static_cast<int>(std::lround(v));
}

}  // namespace

std::vector<double> TPLPlotAxis::Ticks() const {
  std::vector<double> ticks;
  double step = tickStep != 0 ? std::fabs(tickStep) : std::fabs(span);
  if (!(step > 0) || !std::isfinite(step) || !std::isfinite(origin) || !std::isfinite(span)) return ticks;
  double from = (origin - tickReference) / step;
  double to = (origin + span - tickReference) / step;
  // A tick on the end of the span stays there although the division lands a hair inside
  // (0.3 / 0.1 is 2.9999999999999996).
  constexpr double kSlack = 1e-9;
  double first = span >= 0 ? std::ceil(from - kSlack) : std::floor(from + kSlack);
  double last = span >= 0 ? std::floor(to + kSlack) : std::ceil(to - kSlack);
  if (!std::isfinite(first) || !std::isfinite(last) || std::fabs(last - first) > kMaxTicks) return ticks;
  double direction = span >= 0 ? 1 : -1;
  for (double k = first; direction * (last - k) >= 0; k += direction) {
    double value = tickReference + k * step;
    // Sums like 0.1 * 3 leave a trace of rounding at zero that would print as "1E-17".
    if (std::fabs(value) < step * 1e-9) value = 0;
    ticks.push_back(value);
  }
  return ticks;
}

int TPLPlotAxis::Map(double v) const {
  int length = Vertical() ? grid.Height() : grid.Width();
  double offset = span != 0 ? (v - origin) / span * length : 0;
  int t = RoundClamped(offset);
  return Vertical() ? grid.bottom - t : grid.left + t;
}

void TPLPlotAxis::Affine(double& scale, double& offset) const {
  int length = Vertical() ? grid.Height() : grid.Width();
  scale = span != 0 ? length / span : 0;
  if (Vertical()) scale = -scale;
  offset = (Vertical() ? grid.bottom : grid.left) - origin * scale;
}

void TPLPlotAxis::Measure(TPLContext& context) {
  const TPLFont& font = context.SelectFont(fontIndex, ClassName());
  fontHeight = font.metrics.height;
  room = 0;
  if (!labelsVisible) return;
  if (Vertical()) {
    std::string nines(static_cast<size_t>(std::max(labelDigits, 0)), '9');
    room = context.LengthToDocX(context.Canvas().TextExtent(nines).cx) + fontHeight / 2;
  } else {
    room = 5 * fontHeight / 2;
  }
}

void TPLPlotAxis::Process(TPLPass pass, TPLContext& context) {
  if (pass == TPLPass::ppMeasure) {
    Measure(context);
    return;
  }
  if (!labelsVisible) return;
  context.SelectFont(fontIndex, ClassName());
  TPLCanvas& canvas = context.Canvas();
  canvas.SetTextColor(color);
  const int half = fontHeight / 2;
  auto put = [&](const std::string& text, int x, int y, int horz) {
    TPLSize extent = canvas.TextExtent(text);
    int w = context.LengthToDocX(extent.cx);
    int h = context.LengthToDocY(extent.cy);
    int left = horz == 0 ? x : horz == 1 ? x - w / 2 : x - w;
    (void)h;
    canvas.TextOut(context.ToDeviceX(left), context.ToDeviceY(y), text);
  };
  for (double value : Ticks()) {
    std::string text = FormatFloatGeneral(value, 4);
    int at = Map(value);
    switch (side) {
      case asLeft: put(text, grid.left - distance - half, at - half, 2); break;
      case asRight: put(text, grid.right + distance + half, at - half, 0); break;
      case asBottom: put(text, at, grid.bottom + distance + half, 1); break;
      case asTop: put(text, at, grid.top - distance - half - fontHeight, 1); break;
    }
  }
  if (caption.empty()) return;
  int middle = (grid.left + grid.right) / 2;
  switch (side) {
    // Captions start at the outer edge of their labels: a caption wider than the labels then
    // still lies inside the box.
    case asLeft: put(caption, grid.left - distance - room, grid.top - half - fontHeight, 0); break;
    case asRight: put(caption, grid.right + distance + room, grid.top - half - fontHeight, 2); break;
    case asBottom: put(caption, middle, grid.bottom + distance + half + fontHeight, 1); break;
    case asTop: put(caption, middle, grid.top - distance - half - 2 * fontHeight, 1); break;
  }
}

void TPLPlotGrid::Process(TPLPass pass, TPLContext& context) {
  if (pass != TPLPass::ppPaint) return;
  TPLCanvas& canvas = context.Canvas();
  auto line = [&](int x0, int y0, int x1, int y1) {
    canvas.MoveTo(context.ToDeviceX(x0), context.ToDeviceY(y0));
    canvas.LineTo(context.ToDeviceX(x1), context.ToDeviceY(y1));
  };
  context.SelectPen(1, clBlack, TPLPenStyle::psDot);
  if (xAxis)
    for (double value : xAxis->Ticks()) {
      int x = xAxis->Map(value);
      line(x, rect.top, x, rect.bottom);
    }
  if (yAxis)
    for (double value : yAxis->Ticks()) {
      int y = yAxis->Map(value);
      line(rect.left, y, rect.right, y);
    }
  context.SelectPen(1, clBlack, TPLPenStyle::psSolid);
  line(rect.left, rect.top, rect.right, rect.top);
  line(rect.right, rect.top, rect.right, rect.bottom);
  line(rect.right, rect.bottom, rect.left, rect.bottom);
  line(rect.left, rect.bottom, rect.left, rect.top);
}

void TPLPlotGraph::Process(TPLPass pass, TPLContext& context) {
  if (pass != TPLPass::ppPaint || !visible || !OnFirstPoint || !OnNextPoint || !xAxis || !yAxis) return;
  TPLCanvas& canvas = context.Canvas();
  canvas.SelectPen(context.LengthToDeviceX(lineWidth), color, TPLPenStyle::psSolid);
  points_.clear();
  TColumnReducer reducer(points_);
  // Values straight to device pixels: one multiply and add per coordinate, where mapping to
  // document units and on through the context's fraction would cost two divisions a point.
  // Both ways agree to within the context's rounding (a pixel).
  double ax, bx, ay, by;
  xAxis->Affine(ax, bx);
  yAxis->Affine(ay, by);
  const double sx = static_cast<double>(context.ScaleP(false)) / context.ScaleQ(false);
  const double sy = static_cast<double>(context.ScaleP(true)) / context.ScaleQ(true);
  ax *= sx;
  bx = context.ToDeviceX(0) + bx * sx;
  ay *= sy;
  by = context.ToDeviceY(0) + by * sy;
  auto pixel = [](double v) {
    if (!(v > -kFarAway)) return static_cast<int>(-kFarAway);
    if (!(v < kFarAway)) return static_cast<int>(kFarAway);
    return static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5);
  };
  double x = 0, y = 0;
  bool end = false;
  OnFirstPoint(x, y, end);
  while (!end) {
    int px = pixel(bx + ax * x);
    int py = pixel(by + ay * y);
    if (mode == gmLines) {
      reducer.Add(px, py);
    } else if (points_.empty() || points_.back() != TPLPoint{px, py}) {
      points_.push_back({px, py});
    }
    OnNextPoint(x, y, end);
  }
  if (mode == gmLines) {
    reducer.Finish();
    canvas.Polyline(points_.data(), points_.size());
  } else {
    for (const TPLPoint& p : points_) {
      canvas.MoveTo(p.x, p.y);
      canvas.LineTo(p.x + 1, p.y);
    }
  }
  // Long series leave their largest buffer behind; a chart keeps at most one of them.
  if (points_.capacity() > 65536) std::vector<TPLPoint>().swap(points_);
}

TPLPlotBox::TPLPlotBox()
    : xAxis_(MakePL<TPLPlotAxis>(asBottom)), yAxis_(MakePL<TPLPlotAxis>(asLeft)), grid_(MakePL<TPLPlotGrid>()) {
  axes_.push_back(xAxis_);
  axes_.push_back(yAxis_);
  grid_->xAxis = xAxis_.Get();
  grid_->yAxis = yAxis_.Get();
}

TPLPlotAxis& TPLPlotBox::AddAxis(TPLAxisSide side) {
  axes_.push_back(MakePL<TPLPlotAxis>(side));
  return *axes_.back();
}

TPLPlotGraph& TPLPlotBox::AddGraph() {
  graphs_.push_back(MakePL<TPLPlotGraph>());
  graphs_.back()->xAxis = xAxis_.Get();
  graphs_.back()->yAxis = yAxis_.Get();
  return *graphs_.back();
}

void TPLPlotBox::Layout(TPLContext& context) {
  int rooms[4] = {0, 0, 0, 0};
  int captionRoom = 0, labelRoom = 0;
  for (auto& axis : axes_) {
    axis->Measure(context);
    axis->distance = rooms[axis->side];
    rooms[axis->side] += axis->room;
    if (axis->Vertical() && axis->labelsVisible)
      captionRoom = std::max(captionRoom, axis->fontHeight / 2 + (axis->caption.empty() ? 0 : axis->fontHeight));
    if (!axis->Vertical() && axis->labelsVisible) labelRoom = std::max(labelRoom, 2 * axis->fontHeight);
  }
  // The top label of a vertical axis reaches half a line above the grid and its caption one
  // line more; the last label of a horizontal axis reaches beyond the grid's right edge.
  TPLRect grid;
  grid.left = rooms[asLeft];
  grid.top = std::max(rooms[asTop], captionRoom);
  grid.right = InnerWidth() - std::max(rooms[asRight], labelRoom);
  grid.bottom = InnerHeight() - rooms[asBottom];
  if (grid.right < grid.left) grid.right = grid.left;
  if (grid.bottom < grid.top) grid.bottom = grid.top;
  grid_->rect = grid;
  for (auto& axis : axes_) axis->grid = grid;
  autoHeightValue = InnerHeight();
}

void TPLPlotBox::PaintChildren(TPLContext& context) {
  context.SelectPen(1);
  grid_->Process(TPLPass::ppPaint, context);
  for (auto& axis : axes_) axis->Process(TPLPass::ppPaint, context);
  TPLCanvas& canvas = context.Canvas();
  TPLRect clip = context.ToDevice(grid_->rect);
  ++clip.right;
  ++clip.bottom;
  canvas.PushClip(clip);
  try {
    for (auto& graph : graphs_) graph->Process(TPLPass::ppPaint, context);
  } catch (...) {
    // A failing callback leaves the canvas as it found it.
    canvas.PopClip();
    throw;
  }
  canvas.PopClip();
  TPLClipBox::PaintChildren(context);
}

}  // namespace tolvek
