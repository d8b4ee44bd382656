// The arithmetic of the plotting control, without the widget: where the diagram, its labels
// and captions go for a control size and a font, how values become pixels and back, and how a
// drag moves the origins. The diagram holds whole divisions only; labels show the value of
// their grid line, clamped to the 32-bit integer range, in a picture format such as "0.00".
//
// Pixels here are the control's, y downwards; inside the diagram a value's pixel counts
// upwards from the diagram's bottom grid line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plot/pl_canvas.h"

namespace tolvek {

enum TGraphAxis { gaX = 0, gaY1 = 1, gaY2 = 2 };

// One axis's settings: origin (the value at the left or bottom edge), value of a division,
// label width in digits (0 or less: no labels) and label picture format.
struct TGraphAxisSettings {
  double origin = 0;
  double divValue = 1.0;
  int labDigits = 8;
  std::string labFormat = "0.00";
  std::string caption;
};

struct TGraphLabel {
  std::string text;
  TPLRect rect;  // where the text is drawn, in control pixels
};

// Formats `value` with a picture of "0" digits and an optional "." ("0.00" -> "3.14"; "#"
// after the point marks a digit shown only when not zero). The value is first clamped to
// -2147483648 ... 2147483647.
std::string FormatGraphLabel(double value, const std::string& format);

class TGraphGeometry {
public:
  TGraphAxisSettings axes[3];
  int divWidth = 50;
  int divHeigth = 40;

  // Lays out for a control of the given size; `zeroWidth` and `textHeight` are the width and
  // height of "0" in the label font.
  void Layout(int controlWidth, int controlHeight, int zeroWidth, int textHeight);

  // Results of Layout.
  int DivCountX() const { return divCountX_; }
  int DivCountY() const { return divCountY_; }
  // The diagram's rectangle in the control (whole divisions plus the closing line).
  TPLRect Diagram() const { return diagram_; }
  const std::vector<TGraphLabel>& Labels(TGraphAxis axis) const { return labels_[axis]; }
  TGraphLabel Caption(TGraphAxis axis) const;
  // Relabels after an origin changed, without a new layout.
  void UpdateLabels();

  double ValuePerPixel(TGraphAxis axis) const;
  // Value to diagram pixel (x to the right of the left edge, y up from the bottom grid line).
  int PixelX(double x) const;
  int PixelY(double y, TGraphAxis axis) const;
  // Diagram pixel to the pixel in the diagram's own coordinates (y downwards).
  TPLPoint DiagramPoint(int pixelX, int pixelY) const { return {pixelX, divCountY_ * divHeigth - pixelY}; }
  // The values under a point given in the diagram's own coordinates.
  double ValueX(int localX) const;
  double ValueY(int localY, TGraphAxis axis) const;

  // Moves the origins by the drag (remembered - current position, in pixels).
  void Pan(int dx, int dy);

private:
  int divCountX_ = 0;
  int divCountY_ = 0;
  TPLRect diagram_;
  int zeroWidth_ = 0;
  int textHeight_ = 0;
  std::vector<TGraphLabel> labels_[3];
};

// A plotted object as the control reads it: SetFirst starts at the origin, GetValue gives the
// next point until valid is false.
struct TGraphSource {
  std::function<void(double originX)> OnSetFirst;
  std::function<void(double& x, double& y, bool& valid)> OnGetValue;
  bool visible = true;
  TGraphAxis yAxis = gaY1;
};

// The object's polyline in the diagram's own coordinates, thinned per pixel column: the first
// point, then further points while they are valid and their pixel x lies inside the diagram.
// Nothing for an invisible object or one without both events.
void TraceGraph(const TGraphGeometry& geometry, const TGraphSource& source, std::vector<TPLPoint>& out);

}  // namespace tolvek
