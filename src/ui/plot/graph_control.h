// The plotting control: a diagram of whole divisions with a dotted grid, an X axis and two
// Y axes labelled at every division line, up to four plotted objects read point by point,
// panning by dragging with the left mouse button (the cursor stays where the drag began), a
// read-out of the values under the mouse, and an information label centred in the diagram.
// The arithmetic is TGraphGeometry's; this is the widget around it. GUI thread only.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "plot/graph_geometry.h"

namespace tolvek {

// One plotted object. The view that owns it supplies the two events; an invisible object
// gives no points.
class TGraphObject {
public:
  bool visible = true;
  QColor color = Qt::blue;
  TGraphAxis yAxis = gaY1;
  // Starts the iteration at the diagram's left edge value.
  std::function<void(double originX)> OnSetFirst;
  // The next point; valid false ends the object.
  std::function<void(double& x, double& y, bool& valid)> OnGetValue;
};

class TDiagram;

class TGraphControl : public QWidget {
  Q_OBJECT
public:
  explicit TGraphControl(QWidget* parent = nullptr);
  ~TGraphControl() override;

  double OriginX() const { return geometry_.axes[gaX].origin; }
  double OriginY1() const { return geometry_.axes[gaY1].origin; }
  double OriginY2() const { return geometry_.axes[gaY2].origin; }
  void SetOriginX(double v) { SetOrigin(gaX, v); }
  void SetOriginY1(double v) { SetOrigin(gaY1, v); }
  void SetOriginY2(double v) { SetOrigin(gaY2, v); }
  double DivValueX() const { return geometry_.axes[gaX].divValue; }
  double DivValueY1() const { return geometry_.axes[gaY1].divValue; }
  double DivValueY2() const { return geometry_.axes[gaY2].divValue; }
  void SetDivValueX(double v) { SetDivValue(gaX, v); }
  void SetDivValueY1(double v) { SetDivValue(gaY1, v); }
  void SetDivValueY2(double v) { SetDivValue(gaY2, v); }
  // Value of one pixel: the division's value over its size.
  double ValuePerPixel(TGraphAxis axis) const { return geometry_.ValuePerPixel(axis); }
  int DivWidth() const { return geometry_.divWidth; }
  int DivHeigth() const { return geometry_.divHeigth; }
  void SetDivWidth(int pixels);
  void SetDivHeigth(int pixels);
  int DivCountX() const { return geometry_.DivCountX(); }
  int DivCountY() const { return geometry_.DivCountY(); }
  int LabDigits(TGraphAxis axis) const { return geometry_.axes[axis].labDigits; }
  void SetLabDigits(TGraphAxis axis, int digits);
  const std::string& LabFormat(TGraphAxis axis) const { return geometry_.axes[axis].labFormat; }
  void SetLabFormat(TGraphAxis axis, const std::string& format);
  void SetCaption(TGraphAxis axis, const std::string& caption);
  void SetCaptionY1Color(const QColor& color);
  void SetCaptionY2Color(const QColor& color);
  void SetInfoLabelText(const QString& text);
  QString InfoLabelText() const { return info_->text(); }

  // Slots 1 to 4; another index fails with "Index Error". The object is borrowed.
  void SetGraphObject(int index, TGraphObject* object);
  TGraphObject* GraphObject(int index) const;

  // After a pan moved the origin of an axis.
  std::function<void()> OnOrigXChange, OnOrigY1Change, OnOrigY2Change;
  // The X value and the Y1 or Y2 value under the mouse.
  std::function<void(double x, double y)> OnShowPos1, OnShowPos2;

  const TGraphGeometry& Geometry() const { return geometry_; }
  QWidget* Diagram() const;
  QLabel* InfoLabel() const { return info_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  friend class TDiagram;

  void SetOrigin(TGraphAxis axis, double value);
  void SetDivValue(TGraphAxis axis, double value);
  void Relayout();
  void PaintDiagram(QPainter& painter);
  void PressAt(QPoint local, QPoint global);
  void MoveTo(QPoint local, QPoint global, bool buttonHeld);
  void Release();

  TGraphGeometry geometry_;
  TDiagram* diagram_;
  QLabel* info_;
  TGraphObject* objects_[4] = {nullptr, nullptr, nullptr, nullptr};
  QColor captionY1Color_ = Qt::black;
  QColor captionY2Color_ = Qt::black;
  bool dragging_ = false;
  QPoint remembered_;
  std::vector<TPLPoint> points_;
  std::vector<QPoint> qtPoints_;
};

}  // namespace tolvek
