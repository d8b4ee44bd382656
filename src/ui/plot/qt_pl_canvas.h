// The page-layout engine's canvas on a QPainter: printers, PDF files, widgets and images.
// Metrics come from the paint device, so a document measured here paints the same size there.
// Used on the GUI thread (or whichever thread owns the painter).
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <optional>
#include <vector>

#include "plot/pl_canvas.h"

namespace tolvek {

class TQtPLCanvas : public TPLCanvas {
public:
  // `device` answers resolution and metrics; `painter` (borrowed, may be set later) paints.
  explicit TQtPLCanvas(QPaintDevice* device, QPainter* painter = nullptr);

  void SetPainter(QPainter* painter);
  QPainter* Painter() const { return painter_; }

  int PixelsPerInchX() const override;
  int PixelsPerInchY() const override;
  void SelectFont(const std::string& name, int pointSize, unsigned style) override;
  TPLFontMetrics FontMetrics() override;
  TPLSize TextExtent(std::string_view text) override;
  void SetTextColor(TPLColor color) override;
  void TextOut(int x, int y, std::string_view text) override;
  void SelectPen(int width, TPLColor color, TPLPenStyle style) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void Polyline(const TPLPoint* points, size_t count) override;
  void FillRect(const TPLRect& rect, TPLColor color) override;
  void PushClip(const TPLRect& rect) override;
  void PopClip() override;

private:
  void ApplyFont();
  QPen CurrentPen() const;

  QPaintDevice* device_;
  QPainter* painter_;
  QFont font_;
  QFontMetrics metrics_;
  int pointSize_ = 1;
  QColor textColor_ = Qt::black;
  QColor penColor_ = Qt::black;
  int penWidth_ = 0;
  Qt::PenStyle penStyle_ = Qt::SolidLine;
  QPoint position_;
  std::vector<QRect> clips_;
  std::vector<QPoint> points_;
};

}  // namespace tolvek
