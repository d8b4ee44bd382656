/*
 * TGraphControl wraps a TGraphGeometry in a widget. Its setters store into geometry_ and then
 * either refresh the labels or call Relayout before repainting. The control paints the axis labels
 * and captions around a child TDiagram, which paints the grid and the traced objects through
 * PaintDiagram and passes left-button presses, moves and releases to PressAt, MoveTo and Release.
 * A drag pans the geometry by how far the mouse moved from the remembered global point, then puts
 * the cursor back there; moves without a drag report the values under the mouse. Relayout must
 * follow any change of size, font, division size, label digits or info text, since it places the
 * diagram and centres the label.
 */
#include "ui/plot/graph_control.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include "platform/error.h"
#include "ui/qt_text.h"

namespace tolvek {

// The diagram area: paints through the control and hands its mouse to it.
class TDiagram : public QWidget {
public:
  // Mouse tracking makes moves arrive with no button held, which feeds the position read-out in
  // MoveTo. The opaque attribute is sound because PaintDiagram fills the whole rectangle white
  // first.
  explicit TDiagram(TGraphControl* control) : QWidget(control), control_(control) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    control_->PaintDiagram(painter);
  }
  // Only the left button starts a drag; other buttons are ignored.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton)
      control_->PressAt(event->position().toPoint(), event->globalPosition().toPoint());
  }
  // Every move is passed on, and MoveTo chooses between panning and the read-out by whether a drag
  // is under way with the button still held.
  void mouseMoveEvent(QMouseEvent* event) override {
    control_->MoveTo(event->position().toPoint(), event->globalPosition().toPoint(),
                     (event->buttons() & Qt::LeftButton) != 0);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) control_->Release();
  }

private:
  TGraphControl* control_;
};

TGraphControl::TGraphControl(QWidget* parent)
    : QWidget(parent), diagram_(new TDiagram(this)), info_(new QLabel(diagram_)) {
  info_->setAlignment(Qt::AlignCenter);
  info_->setAttribute(Qt::WA_TransparentForMouseEvents);
  info_->hide();
  // Places the diagram and label before the first show, as resizeEvent does later.
  Relayout();
}

TGraphControl::~TGraphControl() = default;

QWidget* TGraphControl::Diagram() const { return diagram_; }

// An origin change moves the labels and the graphs but not the layout, so both widgets only
// repaint.
void TGraphControl::SetOrigin(TGraphAxis axis, double value) {
  geometry_.axes[axis].origin = value;
  geometry_.UpdateLabels();
  update();
  diagram_->update();
}

void TGraphControl::SetDivValue(TGraphAxis axis, double value) {
  geometry_.axes[axis].divValue = value;
  geometry_.UpdateLabels();
  update();
  diagram_->update();
}

// A division of zero or fewer pixels becomes 1, so for example -5 gives 1. The size multiplies the
// counts in PaintDiagram, and the layout is redone because the counts depend on it.
void TGraphControl::SetDivWidth(int pixels) {
  geometry_.divWidth = pixels > 0 ? pixels : 1;
  Relayout();
}

void TGraphControl::SetDivHeigth(int pixels) {
  geometry_.divHeigth = pixels > 0 ? pixels : 1;
  Relayout();
}

// Digits change how wide the labels are, so the layout is redone, not just the label texts.
void TGraphControl::SetLabDigits(TGraphAxis axis, int digits) {
  geometry_.axes[axis].labDigits = digits;
  Relayout();
}

// Only the label texts change here, so only the control repaints; the diagram is left as it is.
void TGraphControl::SetLabFormat(TGraphAxis axis, const std::string& format) {
  geometry_.axes[axis].labFormat = format;
  geometry_.UpdateLabels();
  update();
}

void TGraphControl::SetCaption(TGraphAxis axis, const std::string& caption) {
  geometry_.axes[axis].caption = caption;
  update();
}

void TGraphControl::SetCaptionY1Color(const QColor& color) {
  captionY1Color_ = color;
  update();
}

void TGraphControl::SetCaptionY2Color(const QColor& color) {
  captionY2Color_ = color;
  update();
}

// Empty text hides the label; Relayout sizes it to the new text and centres it again.
void TGraphControl::SetInfoLabelText(const QString& text) {
  info_->setText(text);
  info_->setVisible(!text.isEmpty());
  Relayout();
}

// Slots 1 to 4 map to objects_[0] to objects_[3], so index 0 or 5 throws.
void TGraphControl::SetGraphObject(int index, TGraphObject* object) {
  if (index < 1 || index > 4) throw EError("Index Error");
  objects_[index - 1] = object;
  diagram_->update();
}

TGraphObject* TGraphControl::GraphObject(int index) const {
  if (index < 1 || index > 4) throw EError("Index Error");
  return objects_[index - 1];
}

// The geometry sizes labels by the width of a '0' and the font height. The label is centred in the
// diagram: a 400-pixel-wide diagram and a 100-pixel label give x = 150.
void TGraphControl::Relayout() {
  QFontMetrics metrics(font());
  geometry_.Layout(width(), height(), metrics.horizontalAdvance(QLatin1Char('0')), metrics.height());
  TPLRect d = geometry_.Diagram();
  diagram_->setGeometry(d.left, d.top, d.Width(), d.Height());
  info_->adjustSize();
  info_->move((d.Width() - info_->width()) / 2, (d.Height() - info_->height()) / 2);
  update();
  diagram_->update();
}

void TGraphControl::resizeEvent(QResizeEvent*) { Relayout(); }

void TGraphControl::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) Relayout();
  QWidget::changeEvent(event);
}

// Labels use the control's coordinates. X labels are centred, Y1 labels right-aligned and Y2
// labels left-aligned. The X caption uses the window text colour, and each Y caption uses its own
// colour.
void TGraphControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  auto draw = [&](const TGraphLabel& label, int flags) {
    const TPLRect& r = label.rect;
    painter.drawText(QRect(r.left, r.top, r.Width(), r.Height()), flags, ToQt(label.text));
  };
  for (const auto& label : geometry_.Labels(gaX)) draw(label, Qt::AlignHCenter | Qt::AlignVCenter);
  for (const auto& label : geometry_.Labels(gaY1)) draw(label, Qt::AlignRight | Qt::AlignVCenter);
  for (const auto& label : geometry_.Labels(gaY2)) draw(label, Qt::AlignLeft | Qt::AlignVCenter);
  draw(geometry_.Caption(gaX), Qt::AlignHCenter | Qt::AlignVCenter);
  painter.setPen(captionY1Color_);
  draw(geometry_.Caption(gaY1), Qt::AlignRight | Qt::AlignVCenter);
  painter.setPen(captionY2Color_);
  draw(geometry_.Caption(gaY2), Qt::AlignLeft | Qt::AlignVCenter);
}

// The grid starts at the top-left corner: 5 divisions of 40 pixels give w = 200, with dotted lines
// at 40, 80, 120 and 160. A zero count leaves the diagram plain white.
void TGraphControl::PaintDiagram(QPainter& painter) {
  painter.fillRect(diagram_->rect(), Qt::white);
  const int countX = geometry_.DivCountX(), countY = geometry_.DivCountY();
  if (countX == 0 || countY == 0) return;
  const int w = countX * geometry_.divWidth, h = countY * geometry_.divHeigth;
  painter.setPen(QPen(Qt::black, 0));
  painter.drawRect(0, 0, w, h);
  painter.setPen(QPen(Qt::gray, 0, Qt::DotLine));
  for (int i = 1; i < countX; ++i) painter.drawLine(i * geometry_.divWidth, 0, i * geometry_.divWidth, h);
  for (int i = 1; i < countY; ++i) painter.drawLine(0, i * geometry_.divHeigth, w, i * geometry_.divHeigth);
  // The clip is one pixel larger than the grid so that graphs can reach the border line drawn at w
  // and h.
  painter.setClipRect(0, 0, w + 1, h + 1);
  for (TGraphObject* object : objects_) {
    // An object needs both events to be traced. points_ and qtPoints_ are reused from paint to
    // paint, and fewer than two points draw nothing.
    if (!object || !object->OnSetFirst || !object->OnGetValue) continue;
    TGraphSource source{object->OnSetFirst, object->OnGetValue, object->visible, object->yAxis};
    points_.clear();
    TraceGraph(geometry_, source, points_);
    if (points_.size() < 2) continue;
    qtPoints_.resize(points_.size());
    for (size_t i = 0; i < points_.size(); ++i) qtPoints_[i] = QPoint(points_[i].x, points_[i].y);
    painter.setPen(QPen(object->color, 0));
    painter.drawPolyline(qtPoints_.data(), static_cast<int>(qtPoints_.size()));
  }
  painter.setPen(QPen(Qt::black, 0));
}

// Blanking the cursor and grabbing the mouse keep moves coming to the diagram even past its edge.
// The local point is not used.
void TGraphControl::PressAt(QPoint, QPoint global) {
  dragging_ = true;
  remembered_ = global;
  diagram_->setCursor(Qt::BlankCursor);
  diagram_->grabMouse();
  // The diagram's origin corner.
  if (OnShowPos1) OnShowPos1(OriginX(), OriginY1());
  if (OnShowPos2) OnShowPos2(OriginX(), OriginY2());
}

void TGraphControl::MoveTo(QPoint local, QPoint global, bool buttonHeld) {
  if (dragging_ && buttonHeld) {
    // A move that lands on the remembered point would pan nothing, so it is skipped.
    if (global == remembered_) return;
    // The pan is the opposite of the mouse's movement: remembered (500, 300) and a mouse at (510,
    // 300) give d = (-10, 0).
    QPoint d = remembered_ - global;
    geometry_.Pan(d.x(), d.y());
    geometry_.UpdateLabels();
    if (OnOrigXChange) OnOrigXChange();
    if (OnOrigY1Change) OnOrigY1Change();
    if (OnOrigY2Change) OnOrigY2Change();
    update();
    diagram_->update();
    // The cursor goes back where the drag began, so the drag can go on without end.
    QCursor::setPos(remembered_);
    return;
  }
  // Outside a drag, the pixel under the mouse is turned into the X value and the value on each Y
  // axis.
  if (OnShowPos1) OnShowPos1(geometry_.ValueX(local.x()), geometry_.ValueY(local.y(), gaY1));
  if (OnShowPos2) OnShowPos2(geometry_.ValueX(local.x()), geometry_.ValueY(local.y(), gaY2));
}

void TGraphControl::Release() {
  // A release without a press this control saw does nothing; otherwise it restores the cursor and
  // gives up the grab.
  if (!dragging_) return;
  dragging_ = false;
  diagram_->unsetCursor();
  diagram_->releaseMouse();
}

}  // namespace tolvek
