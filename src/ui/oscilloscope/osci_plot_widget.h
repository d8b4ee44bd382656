// The plot of an oscilloscope's recording: an X axis of ten divisions and one Y axis of eight
// divisions per channel, each curve in its axis's colour, drawn from the display settings and
// the channels' values. A rectangle dragged with the left button zooms; two cursors (left and
// right click) show their time and values and the difference between them. GUI thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

namespace tolvek {

class TOsciClient;

class TOsciPlotWidget : public QWidget {
public:
  explicit TOsciPlotWidget(QWidget* parent = nullptr);

  // The oscilloscope shown (not owned); none: an empty grid.
  void SetScope(TOsciClient* scope);
  TOsciClient* Scope() const { return scope_; }

  // Paints the plot into any paint device (a widget, an image, an SVG generator).
  void PaintTo(QPainter& painter, const QRect& area) const;
  // Writes the plot as PNG; false when the file cannot be written.
  bool ExportPng(const std::string& fileName, const QSize& size) const;

  // Cursor positions in seconds, when set.
  std::optional<double> CursorA, CursorB;
  // The cursor read-out: "A t=..., B t=..., dt=..." with each channel's values.
  std::string CursorText() const;

  // Called after a zoom changed the display settings.
  std::function<void()> OnZoomed;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QRect PlotArea(const QRect& area) const;
  double TimeAt(int x) const;
  TOsciClient* scope_ = nullptr;
  std::optional<QPoint> dragStart_;
  QPoint dragNow_;
};

}  // namespace tolvek
