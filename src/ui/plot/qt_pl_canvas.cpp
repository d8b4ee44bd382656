/*
 * TQtPLCanvas turns the layout engine's drawing calls into QPainter calls. It keeps the font, pen,
 * text colour, current position and a clip stack as its own state, and SetPainter applies the font
 * and pen to each new active painter. Measuring needs only the paint device, so layout works with
 * no painter at all. Without an active painter, drawing calls only update the position and the
 * clip stack.
 */
#include "ui/plot/qt_pl_canvas.h"

#include <QPaintDevice>
#include <QPen>

#include "ui/qt_text.h"

namespace tolvek {

namespace {

// The colour is packed as red, green and blue bytes from high to low: 0x102030 gives 16, 32 and
// 48.
QColor ToColor(TPLColor c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

}  // namespace

TQtPLCanvas::TQtPLCanvas(QPaintDevice* device, QPainter* painter)
    : device_(device), painter_(painter), metrics_(font_, device) {}

// A new painter starts with its own defaults, so the font and pen are applied to it again and the
// old clip stack is dropped.
void TQtPLCanvas::SetPainter(QPainter* painter) {
  painter_ = painter;
  clips_.clear();
  if (painter_ && painter_->isActive()) {
    painter_->setFont(font_);
    painter_->setPen(CurrentPen());
  }
}

int TQtPLCanvas::PixelsPerInchX() const { return device_->logicalDpiX(); }
int TQtPLCanvas::PixelsPerInchY() const { return device_->logicalDpiY(); }

void TQtPLCanvas::SelectFont(const std::string& name, int pointSize, unsigned style) {
  QFont font(ToQt(name));
  // A point size below 1 becomes 1.
  font.setPointSize(pointSize > 0 ? pointSize : 1);
  font.setBold((style & fsBold) != 0);
  font.setItalic((style & fsItalic) != 0);
  font.setUnderline((style & fsUnderline) != 0);
  // Documents switch between a handful of fonts word by word; metrics are only rebuilt when
  // the font really changes.
  if (font == font_ && pointSize_ == font.pointSize()) return;
  font_ = font;
  pointSize_ = font.pointSize();
  metrics_ = QFontMetrics(font_, device_);
  ApplyFont();
}

void TQtPLCanvas::ApplyFont() {
  if (painter_ && painter_->isActive()) painter_->setFont(font_);
}

TPLFontMetrics TQtPLCanvas::FontMetrics() {
  TPLFontMetrics m;
  m.height = metrics_.height();
  m.ascent = metrics_.ascent();
  m.descent = metrics_.descent();
  // The part of the height above the em square, as the point size fills the em.
  int em = pointSize_ * device_->logicalDpiY() / 72;
  m.internalLeading = m.height > em ? m.height - em : 0;
  return m;
}

TPLSize TQtPLCanvas::TextExtent(std::string_view text) {
  return {metrics_.horizontalAdvance(ToQt(std::string(text))), metrics_.height()};
}

void TQtPLCanvas::SetTextColor(TPLColor color) { textColor_ = ToColor(color); }

void TQtPLCanvas::TextOut(int x, int y, std::string_view text) {
  if (!painter_ || !painter_->isActive()) return;
  QPen saved = painter_->pen();
  painter_->setPen(textColor_);
  // y is the top of the text, while drawText takes the baseline, hence the added ascent. The pen
  // is restored so the text colour never leaks into lines.
  painter_->drawText(x, y + metrics_.ascent(), ToQt(std::string(text)));
  painter_->setPen(saved);
}

QPen TQtPLCanvas::CurrentPen() const {
  QPen pen(penColor_);
  // Widths 0 and 1 both become Qt's width 0, a one-pixel line at any scale; wider pens keep their
  // width.
  pen.setWidth(penWidth_ > 1 ? penWidth_ : 0);
  pen.setStyle(penStyle_);
  return pen;
}

void TQtPLCanvas::SelectPen(int width, TPLColor color, TPLPenStyle style) {
  penWidth_ = width;
  penColor_ = ToColor(color);
  // Only the dotted style is distinct; every other style draws solid.
  penStyle_ = style == TPLPenStyle::psDot ? Qt::DotLine : Qt::SolidLine;
  if (painter_ && painter_->isActive()) painter_->setPen(CurrentPen());
}

void TQtPLCanvas::MoveTo(int x, int y) { position_ = QPoint(x, y); }

void TQtPLCanvas::LineTo(int x, int y) {
  QPoint to(x, y);
  if (painter_ && painter_->isActive()) painter_->drawLine(position_, to);
  position_ = to;
}

void TQtPLCanvas::Polyline(const TPLPoint* points, size_t count) {
  if (count == 0) return;
  // The position moves to the last point even when nothing is drawn, as a series of LineTo calls
  // would leave it.
  position_ = QPoint(points[count - 1].x, points[count - 1].y);
  if (!painter_ || !painter_->isActive() || count < 2) return;
  points_.resize(count);
  for (size_t i = 0; i < count; ++i) points_[i] = QPoint(points[i].x, points[i].y);
  painter_->drawPolyline(points_.data(), static_cast<int>(count));
}

void TQtPLCanvas::FillRect(const TPLRect& rect, TPLColor color) {
  if (painter_ && painter_->isActive())
    painter_->fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ToColor(color));
}

void TQtPLCanvas::PushClip(const TPLRect& rect) {
  QRect clip(rect.left, rect.top, rect.Width(), rect.Height());
  // Each clip is intersected with the one below it, so nested clips can only narrow. PopClip then
  // returns to the one below, or turns clipping off when the stack is empty.
  if (!clips_.empty()) clip = clip.intersected(clips_.back());
  clips_.push_back(clip);
  if (painter_ && painter_->isActive()) painter_->setClipRect(clip, Qt::ReplaceClip);
}

void TQtPLCanvas::PopClip() {
  if (!clips_.empty()) clips_.pop_back();
  if (!painter_ || !painter_->isActive()) return;
  if (clips_.empty()) painter_->setClipping(false);
  else painter_->setClipRect(clips_.back(), Qt::ReplaceClip);
}

}  // namespace tolvek
