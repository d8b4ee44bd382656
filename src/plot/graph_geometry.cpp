/*
 * Computes the plotting control's layout and its value-to-pixel mapping. Layout reserves margins
 * for labels and captions from the font metrics, fits whole divisions into the remaining space and
 * rebuilds the labels. The pixel conversions, Caption and the label rectangles read the division
 * counts and diagram rectangle that Layout stores, so Layout has to run first. TraceGraph walks a
 * source through this mapping and passes the points through a column reducer.
 */
#include "plot/graph_geometry.h"

#include <algorithm>
#include <cmath>

#include "plot/column_reducer.h"
#include "platform/number_text.h"

namespace tolvek {

namespace {

int RoundPixel(double v) {
  // Far-off values stay far off without overflowing.
  if (!(v > -1e9)) return -1000000000;
  if (!(v < 1e9)) return 1000000000;
  return static_cast<int>(std::lround(v));
}

}  // namespace

std::string FormatGraphLabel(double value, const std::string& format) {
  if (std::isnan(value)) value = 0;
  value = std::clamp(value, -2147483648.0, 2147483647.0);
  // Only characters after the first '.' count: "0.0#" gives at least 1 and at most 2 decimals.
  // Without a point or any decimal digit, the label is the rounded integer (2.5 -> "3").
  size_t point = format.find('.');
  int minDecimals = 0, maxDecimals = 0;
  if (point != std::string::npos)
    for (size_t i = point + 1; i < format.size(); ++i) {
      if (format[i] == '0') ++minDecimals, ++maxDecimals;
      else if (format[i] == '#') ++maxDecimals;
    }
  if (maxDecimals == 0) return FormatInt(static_cast<int64_t>(std::llround(value)));
  return FormatFloatFixed(value, minDecimals, maxDecimals);
}

// Example: textHeight 16, zeroWidth 8, 8 label digits on each Y axis, a 500x300 control, 50x40
// divisions: left and right margins are 80, top 32, bottom 48, giving 6x5 divisions and a diagram
// spanning 80..381 by 51..252.
void TGraphGeometry::Layout(int controlWidth, int controlHeight, int zeroWidth, int textHeight) {
  zeroWidth_ = zeroWidth;
  textHeight_ = textHeight;
  const int half = textHeight / 2;
  auto labelWidth = [&](TGraphAxis axis) { return axes[axis].labDigits > 0 ? zeroWidth * axes[axis].labDigits : 0; };
  int left = labelWidth(gaY1) + 2 * half;
  int right = labelWidth(gaY2) + 2 * half;
  int top = textHeight * 3 / 2 + half;
  int bottom = 2 * textHeight + 2 * half;
  // Divisions of at least one pixel avoid dividing by zero, and at least one division fits even in
  // a tiny control.
  int dw = std::max(divWidth, 1), dh = std::max(divHeigth, 1);
  int width = std::max(controlWidth - left - right, dw);
  int height = std::max(controlHeight - top - bottom, dh);
  divCountX_ = width / dw;
  divCountY_ = height / dh;
  diagram_.left = left;
  // The +1 is the closing grid line on the right, and on the top below.
  diagram_.right = left + divCountX_ * dw + 1;
  diagram_.bottom = controlHeight - bottom;
  diagram_.top = diagram_.bottom - (divCountY_ * dh + 1);
  UpdateLabels();
}

void TGraphGeometry::UpdateLabels() {
  const int half = textHeight_ / 2;
  // The bottom grid line is one pixel above the diagram's bottom edge, which includes the closing
  // line.
  const int gridBottom = diagram_.bottom - 1;
  for (int a = gaX; a <= gaY2; ++a) {
    auto& list = labels_[a];
    list.clear();
    const TGraphAxisSettings& s = axes[a];
    if (s.labDigits <= 0) continue;
    int width = zeroWidth_ * s.labDigits;
    // One label per grid line, both ends included.
    int count = (a == gaX ? divCountX_ : divCountY_) + 1;
    for (int i = 0; i < count; ++i) {
      TGraphLabel label;
      label.text = FormatGraphLabel(i * s.divValue + s.origin, s.labFormat);
      if (a == gaX) {
        int x = diagram_.left + i * divWidth;
        // X labels are centred under their grid line, half a text height below the diagram.
        label.rect = {x - width / 2, diagram_.bottom + half, x - width / 2 + width, diagram_.bottom + half + textHeight_};
      } else {
        int y = gridBottom - i * divHeigth;
        // Y1 labels end half a text height left of the diagram and Y2 labels start half a text
        // height right of it; both are centred on their grid line.
        int x = a == gaY1 ? diagram_.left - half - width : diagram_.right + half;
        label.rect = {x, y - textHeight_ / 2, x + width, y - textHeight_ / 2 + textHeight_};
      }
      list.push_back(std::move(label));
    }
  }
}

TGraphLabel TGraphGeometry::Caption(TGraphAxis axis) const {
  const int half = textHeight_ / 2;
  TGraphLabel label;
  label.text = axes[axis].caption;
  switch (axis) {
    case gaX: {
      // Below the X labels, with half a text height between them.
      int y = diagram_.bottom + half + textHeight_ + half;
      label.rect = {diagram_.left, y, diagram_.right, y + textHeight_};
      break;
    }
    case gaY1: {
      // Above the highest Y label's top, which reaches half a text height above the diagram's top.
      int y = diagram_.top - textHeight_ / 2 - half - textHeight_;
      label.rect = {0, y, diagram_.left, y + textHeight_};
      break;
    }
    case gaY2: {
      int y = diagram_.top - textHeight_ / 2 - half - textHeight_;
      label.rect = {diagram_.right, y, diagram_.right + 2 * half + zeroWidth_ * std::max(axes[gaY2].labDigits, 0), y + textHeight_};
      break;
    }
  }
  return label;
}

double TGraphGeometry::ValuePerPixel(TGraphAxis axis) const {
  // Example: divValue 1 over divWidth 50 gives 0.02 value units per pixel.
  return axes[axis].divValue / (axis == gaX ? divWidth : divHeigth);
}

int TGraphGeometry::PixelX(double x) const { return RoundPixel((x - axes[gaX].origin) / ValuePerPixel(gaX)); }

int TGraphGeometry::PixelY(double y, TGraphAxis axis) const {
  return RoundPixel((y - axes[axis].origin) / ValuePerPixel(axis));
}

double TGraphGeometry::ValueX(int localX) const { return localX * ValuePerPixel(gaX) + axes[gaX].origin; }

double TGraphGeometry::ValueY(int localY, TGraphAxis axis) const {
  // localY 0 is the top grid line: with 5 divisions of 40, localY 200 gives the origin.
  return (divCountY_ * divHeigth - localY) * ValuePerPixel(axis) + axes[axis].origin;
}

// The drag is remembered minus current position in screen pixels, y downwards, hence the minus on
// both Y axes; each Y axis moves the same pixel distance in its own scale. Labels are not rebuilt
// here.
void TGraphGeometry::Pan(int dx, int dy) {
  axes[gaX].origin += dx * ValuePerPixel(gaX);
  axes[gaY1].origin -= dy * ValuePerPixel(gaY1);
  axes[gaY2].origin -= dy * ValuePerPixel(gaY2);
}

void TraceGraph(const TGraphGeometry& geometry, const TGraphSource& source, std::vector<TPLPoint>& out) {
  if (!source.visible || !source.OnSetFirst || !source.OnGetValue) return;
  // The plotting width in pixels; the right grid line lies at this x.
  const int width = geometry.DivCountX() * geometry.divWidth;
  TColumnReducer reducer(out);
  source.OnSetFirst(geometry.axes[gaX].origin);
  double x = 0, y = 0;
  bool valid = false;
  source.OnGetValue(x, y, valid);
  if (!valid) return;
  int px = geometry.PixelX(x);
  TPLPoint p = geometry.DiagramPoint(px, geometry.PixelY(y, source.yAxis));
  // The first point is kept even when it lies outside the diagram.
  reducer.Add(p.x, p.y);
  for (;;) {
    source.OnGetValue(x, y, valid);
    if (!valid) break;
    px = geometry.PixelX(x);
    // Tracing stops at the first point left of the origin or past the right grid line, so sources
    // are expected to yield x in increasing order.
    if (px < 0 || px > width) break;
    p = geometry.DiagramPoint(px, geometry.PixelY(y, source.yAxis));
    reducer.Add(p.x, p.y);
  }
  // Emits the last column's extremes.
  reducer.Finish();
}

}  // namespace tolvek
