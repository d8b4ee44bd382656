// The images of the curve windows.
#include "ui/curves/curve_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "curves/curve_service.h"
#include "curves/profile_service.h"
#include "ui/icons.h"

namespace tolvek {

namespace {

// Colors shared by the icon painters.
const QColor kInk(0x3a, 0x3f, 0x47);
const QColor kPaper(0xf7, 0xf7, 0xf4);
const QColor kBlue(0x2f, 0x6d, 0xb5);
const QColor kRed(0xcc, 0x39, 0x2f);
const QColor kGreen(0x2e, 0x9d, 0x4a);
const QColor kAmber(0xe2, 0xa8, 0x2a);

// A small diagram: a frame with an S-shaped move in `color`.
void Diagram(QPainter& p, const QColor& color) {
  // Drawing uses 16-unit coordinates that Paint scales. The half-unit offsets place 1-unit lines
  // on pixel centres.
  p.setPen(QPen(kInk, 1.0));
  p.setBrush(kPaper);
  p.drawRect(QRectF(1.5, 2.5, 13, 11));
  QPainterPath move(QPointF(3, 12));
  move.cubicTo(QPointF(8, 12), QPointF(7, 4), QPointF(13, 4));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(color, 1.6));
  p.drawPath(move);
}

void CurveService(QPainter& p) {
  // A stack of two diagrams: the service holds several curves.
  p.setPen(QPen(kInk, 1.0));
  p.setBrush(kPaper);
  // The back frame is drawn first, shifted up and right, so the front diagram covers part of it.
  p.drawRect(QRectF(3.5, 0.5, 12, 10));
  Diagram(p, kBlue);
}

void Curve(QPainter& p) { Diagram(p, kBlue); }

void ModifiedCurve(QPainter& p) {
  Diagram(p, kBlue);
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  // A red dot is drawn over the diagram's lower right corner.
  p.drawEllipse(QPointF(12.5, 12.5), 3, 3);
}

void ProfileService(QPainter& p) {
  p.setPen(QPen(kInk, 1.0));
  p.setBrush(kPaper);
  p.drawRect(QRectF(1.5, 2.5, 13, 11));
  // A trapezoidal speed profile.
  p.setPen(QPen(kGreen, 1.6));
  p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(6, 5), QPointF(10, 5), QPointF(13, 12)}));
}

QIcon Paint(void (*paint)(QPainter&)) {
  QIcon icon;
  // The same painter runs at 16, 24 and 32 pixels, scaled by size / 16 (×1.5 at 24), onto
  // transparent pixmaps, so each size is drawn at its own resolution.
  for (int size : {16, 24, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    paint(p);
    icon.addPixmap(pixmap);
  }
  return icon;
}

// An amber bar sits along the bottom with a vertical arrow above it. Each arrowhead line runs 3
// units back from the tip: up goes from 10 to 2 with the head at 5, and down goes from 2 to 10
// with the head at 7.
void Arrow(QPainter& p, bool up) {
  p.setPen(QPen(kInk, 1.0));
  p.setBrush(kAmber);
  p.drawRect(QRectF(2.5, 11.5, 11, 3));
  p.setPen(QPen(kBlue, 2.0));
  const qreal from = up ? 10 : 2, to = up ? 2 : 10;
  p.drawLine(QPointF(8, from), QPointF(8, to));
  p.drawLine(QPointF(8, to), QPointF(5, up ? 5 : 7));
  p.drawLine(QPointF(8, to), QPointF(11, up ? 5 : 7));
}

}  // namespace

// Each painter is registered under its tree image index and drawn by Paint's scheme.
void RegisterCurveIcons() {
  RegisterTreeIcon(TCurveService::kTreeImage, CurveService);
  RegisterTreeIcon(18, Curve);
  RegisterTreeIcon(27, ModifiedCurve);
  RegisterTreeIcon(TProfileService::kTreeImage, ProfileService);
}

QIcon UploadIcon() {
  return Paint([](QPainter& p) { Arrow(p, true); });
}

QIcon DownloadIcon() {
  return Paint([](QPainter& p) { Arrow(p, false); });
}

}  // namespace tolvek
