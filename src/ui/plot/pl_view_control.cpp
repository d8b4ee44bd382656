/*
 * TPLViewControl keeps a TQtPLCanvas on itself and a TPLViewContext over that canvas. The setters
 * change the context and call Render to lay the document out again before scheduling a paint,
 * while SetPage only repaints. paintEvent lends its painter to the canvas for one paint, draws the
 * page as a sheet, then lets the context paint into it.
 */
#include "ui/plot/pl_view_control.h"

#include <QPaintEvent>
#include <QPainter>

#include "plot/pl_document.h"
#include "platform/error.h"

namespace tolvek {

TPLViewControl::TPLViewControl(QWidget* parent) : QWidget(parent), canvas_(this), context_(&canvas_) {
  context_.SetScale(100, 4);  // a millimetre in four pixels: a page fits a usual window's width
  context_.Resize(width(), height());
}

void TPLViewControl::SetScale(int docUnits, int pixels) {
  context_.SetScale(docUnits, pixels);
  Render();
}

void TPLViewControl::ScrollTo(int x, int y) {
  // The offset is the negated document point, so ScrollTo(100, 50) gives a start offset of (-100,
  // -50).
  context_.SetStartOffset({-x, -y});
  Render();
}

void TPLViewControl::SetDocument(TPLDocument* document) {
  context_.SetDocument(document);
  Render();
}

void TPLViewControl::SetPage(int page) {
  context_.SetCurrentPage(page);
  update();
}

void TPLViewControl::Render() {
  context_.Render();
  update();
}

// When the context cannot set up its scale, each of these conversions answers 0.
int TPLViewControl::PixelsToDocX(int pixels) { return context_.UpdateScale() ? context_.LengthToDocX(pixels) : 0; }
int TPLViewControl::PixelsToDocY(int pixels) { return context_.UpdateScale() ? context_.LengthToDocY(pixels) : 0; }
int TPLViewControl::DocToPixelsX(int units) { return context_.UpdateScale() ? context_.LengthToDeviceX(units) : 0; }
int TPLViewControl::DocToPixelsY(int units) { return context_.UpdateScale() ? context_.LengthToDeviceY(units) : 0; }

void TPLViewControl::resizeEvent(QResizeEvent*) {
  context_.Resize(width(), height());
  Render();
}

void TPLViewControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The workspace colour is painted even when there is no document or no usable scale.
  painter.fillRect(rect(), palette().color(QPalette::Dark));
  TPLDocument* document = context_.Document();
  if (!document || !context_.UpdateScale()) return;
  canvas_.SetPainter(&painter);
  // Each paint starts again from the start offset, whatever the previous paint left.
  context_.SetOffset(context_.StartOffset());
  QRect page(QPoint(context_.ToDeviceX(0), context_.ToDeviceY(0)),
             QPoint(context_.ToDeviceX(document->pageWidth), context_.ToDeviceY(document->pageHeight)));
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::white);
  painter.drawRect(page);
  painter.setBrush(Qt::NoBrush);
  try {
    context_.Paint();
  } catch (const EError& e) {
    // A document that cannot be painted says why instead of taking the window down.
    painter.setClipping(false);
    painter.drawText(page.adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     QString::fromUtf8(e.what()));
  }
  // The painter lives only for this event, so the canvas is detached before it goes.
  canvas_.SetPainter(nullptr);
}

}  // namespace tolvek
