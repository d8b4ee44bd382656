// The oscilloscope plot widget.
#include "ui/oscilloscope/osci_plot_widget.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "oscilloscope/osci_client.h"
#include "oscilloscope/osci_fit.h"
#include "platform/number_text.h"
#include "ui/qt_text.h"

namespace tolvek {

namespace {

// Colour 0 picks a default by axis index, cycling through four, so axis index 5 gets dark green.
// Any other value is unpacked from the low three bytes; for example 0x0000FF gives pure red.
QColor AxisColor(int64_t color, int index) {
  static const QColor kDefaults[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::darkCyan};
  if (color == 0) return kDefaults[index % 4];
  // Stored colours are 0x00BBGGRR.
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF), static_cast<int>((color >> 16) & 0xFF));
}

}  // namespace

TOsciPlotWidget::TOsciPlotWidget(QWidget* parent) : QWidget(parent) {
  setMinimumSize(320, 200);
  setAutoFillBackground(true);
  // Opaque painting is allowed because PaintTo fills the whole area white each time.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TOsciPlotWidget::SetScope(TOsciClient* scope) {
  scope_ = scope;
  // The cursors are cleared because their times belong to the previous oscilloscope's time base.
  CursorA.reset();
  CursorB.reset();
  update();
}

// The margins leave 70 px on the left for the Y labels and 40 px at the bottom for the time labels
// and caption.
QRect TOsciPlotWidget::PlotArea(const QRect& area) const { return area.adjusted(70, 10, -20, -40); }

double TOsciPlotWidget::TimeAt(int x) const {
  if (!scope_) return 0;
  const QRect plot = PlotArea(rect());
  const auto& ax = scope_->DisplaySettings.AxisX;
  // Inverse of the X mapping: the plot width spans ten divisions starting at AxisX.Offset. With
  // offset 0, DivWidth 1 ms and a 500 px plot, x = left + 250 gives 5 ms. max(1, …) guards against
  // a zero-width plot.
  return ax.Offset + (x - plot.left()) * ax.DivWidth * 10.0 / std::max(1, plot.width());
}

void TOsciPlotWidget::PaintTo(QPainter& painter, const QRect& area) const {
  painter.fillRect(area, Qt::white);
  const QRect plot = PlotArea(area);
  painter.setPen(QPen(Qt::lightGray, 0, Qt::DotLine));
  // Nine vertical and seven horizontal dotted lines split the plot into 10 × 8 divisions.
  for (int i = 1; i < 10; ++i) painter.drawLine(plot.left() + plot.width() * i / 10, plot.top(), plot.left() + plot.width() * i / 10, plot.bottom());
  for (int i = 1; i < 8; ++i) painter.drawLine(plot.left(), plot.top() + plot.height() * i / 8, plot.right(), plot.top() + plot.height() * i / 8);
  painter.setPen(QPen(Qt::black, 0));
  painter.drawRect(plot);
  // With no oscilloscope, only the grid and frame are drawn.
  if (!scope_) return;
  const auto& ax = scope_->DisplaySettings.AxisX;
  // Time labels go on every second division: six labels from Offset to Offset plus ten divisions.
  for (int i = 0; i <= 10; i += 2) {
    const double t = ax.Offset + i * ax.DivWidth;
    painter.drawText(QRect(plot.left() + plot.width() * i / 10 - 40, plot.bottom() + 4, 80, 16), Qt::AlignCenter,
                     ToQt(FormatFloatGeneral(t, 6)));
  }
  painter.drawText(QRect(plot.left(), plot.bottom() + 20, plot.width(), 16), Qt::AlignCenter, QStringLiteral("Time (s)"));
  painter.setRenderHint(QPainter::Antialiasing, true);
  int labelRow = 0;
  // Channel c is drawn against Y axis c, and channels beyond the axis count are not drawn.
  for (size_t c = 0; c < scope_->Channels.size() && static_cast<int>(c) < scope_->DisplaySettings.AxisCount(); ++c) {
    const TChanData& ch = scope_->Channels[c];
    const auto& ay = scope_->DisplaySettings.Axis(static_cast<int>(c));
    // Skipped channels use no label row, so the labels of drawn channels stack without gaps.
    if (!ch.ChanOn || !ay.Visible || !scope_->HasData) continue;
    const QColor color = AxisColor(ay.Color, static_cast<int>(c));
    painter.setPen(QPen(color, 0));
    // The Y range is centred on Offset and spans eight divisions. With offset 0 and 2 V per
    // division, it runs from -8 to 8, labelled "8 V" at the top and "-8" at the bottom.
    const double low = ay.Offset - 4 * ay.DivWidth, span = 8 * ay.DivWidth;
    painter.drawText(QRect(area.left() + 2, plot.top() + labelRow * 16, 66, 16), Qt::AlignLeft,
                     ToQt(FormatFloatGeneral(low + span, 4) + " " + ch.UnitText));
    painter.drawText(QRect(area.left() + 2, plot.bottom() - 16 - labelRow * 16, 66, 16), Qt::AlignLeft,
                     ToQt(FormatFloatGeneral(low, 4)));
    ++labelRow;
    const int n = ch.Count();
    // Many more samples than pixels: one vertical stroke per pixel column from its minimum to
    // its maximum, so repainting costs the width, not the sample count.
    const double xSpan = ax.DivWidth * 10.0;
    // For example, a 1 µs sample period over a 10 ms span on a 500 px plot gives 0.05 px per
    // sample.
    const double pxPerSample = ch.SamplePeriod / xSpan * plot.width();
    auto py = [&](double v) { return plot.bottom() - (v - low) / span * plot.height(); };
    QPainterPath path;
    // Columns are used only when there are more than two samples per pixel and over twice as many
    // samples as columns; otherwise every sample joins one polyline.
    if (pxPerSample < 0.5 && n > 2 * plot.width()) {
      const int firstCol = 0, lastCol = plot.width();
      for (int col = firstCol; col < lastCol; ++col) {
        const double t0 = ax.Offset + xSpan * col / plot.width(), t1 = ax.Offset + xSpan * (col + 1) / plot.width();
        int i0 = static_cast<int>(std::ceil((t0 - ch.XStart) / ch.SamplePeriod));
        // Column col covers the times [t0, t1), and the ceilings pick the samples whose times fall
        // in it. Clamping drops columns outside the recording, and the path bridges the gaps they
        // leave.
        int i1 = static_cast<int>(std::ceil((t1 - ch.XStart) / ch.SamplePeriod));
        i0 = std::max(i0, 0);
        i1 = std::min(i1, n);
        if (i0 >= i1) continue;
        double vmin = ch.Value(i0), vmax = vmin;
        for (int i = i0 + 1; i < i1; ++i) {
          const double v = ch.Value(i);
          vmin = std::min(vmin, v);
          vmax = std::max(vmax, v);
        }
        // The +0.5 centres the stroke in its pixel column.
        const double x = plot.left() + col + 0.5;
        if (path.elementCount() == 0) path.moveTo(x, py(vmin));
        path.lineTo(x, py(vmin));
        path.lineTo(x, py(vmax));
      }
    } else {
      for (int i = 0; i < n; ++i) {
        // Points outside the plot are kept; the clip below hides them.
        const double x = plot.left() + (ch.XStart + i * ch.SamplePeriod - ax.Offset) / xSpan * plot.width();
        if (i == 0) path.moveTo(x, py(ch.Value(i)));
        else path.lineTo(x, py(ch.Value(i)));
      }
    }
    painter.save();
    painter.setClipRect(plot);
    painter.drawPath(path);
    // Restoring lifts the clip before the next channel's labels, which lie to the left of the
    // plot.
    painter.restore();
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const auto& [cursor, name] : {std::pair{CursorA, "A"}, std::pair{CursorB, "B"}}) {
    if (!cursor) continue;
    // Cursors use the same time-to-x mapping as the samples.
    const int x = plot.left() + static_cast<int>((*cursor - ax.Offset) / (ax.DivWidth * 10.0) * plot.width());
    painter.setPen(QPen(Qt::darkMagenta, 0, Qt::DashLine));
    painter.drawLine(x, plot.top(), x, plot.bottom());
    painter.drawText(x + 3, plot.top() + 12, QString::fromLatin1(name));
  }
}

std::string TOsciPlotWidget::CursorText() const {
  if (!scope_ || !scope_->HasData) return {};
  auto sampleAt = [&](const TChanData& ch, double t) {
    const int i = static_cast<int>(std::lround((t - ch.XStart) / ch.SamplePeriod));
    // Picks the nearest sample by rounding, clamped into range, so a cursor before the recording
    // reads the first sample.
    return std::clamp(i, 0, std::max(0, ch.Count() - 1));
  };
  std::string text;
  auto one = [&](const char* name, double t) {
    text += std::string(name) + " t=" + FormatFloatGeneral(t, 6) + " s";
    for (const TChanData& ch : scope_->Channels)
      if (ch.ChanOn && ch.Count() > 0) text += "  " + ch.Name + "=" + FormatFloatGeneral(ch.Value(sampleAt(ch, t)), 6);
  };
  if (CursorA) one("A", *CursorA);
  if (CursorA && CursorB) text += "   ";
  if (CursorB) one("B", *CursorB);
  if (CursorA && CursorB) {
    // Differences are B minus A; for example, A at 1 ms and B at 3 ms gives dt=0.002 s.
    text += "   dt=" + FormatFloatGeneral(*CursorB - *CursorA, 6) + " s";
    for (const TChanData& ch : scope_->Channels)
      if (ch.ChanOn && ch.Count() > 0)
        text += "  d" + ch.Name + "=" + FormatFloatGeneral(ch.Value(sampleAt(ch, *CursorB)) - ch.Value(sampleAt(ch, *CursorA)), 6);
  }
  return text;
}

bool TOsciPlotWidget::ExportPng(const std::string& fileName, const QSize& size) const {
  // Every pixel of the RGB32 image is covered by PaintTo's white fill.
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  PaintTo(painter, QRect(QPoint(0, 0), size));
  // The painter is ended before saving so that all painting has reached the image.
  painter.end();
  return image.save(ToQt(fileName), "PNG");
}

void TOsciPlotWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintTo(painter, rect());
  if (dragStart_) {
    painter.setPen(QPen(Qt::black, 0, Qt::DashLine));
    // The rubber band of a zoom drag, drawn over the plot.
    painter.drawRect(QRect(*dragStart_, dragNow_).normalized());
  }
}

void TOsciPlotWidget::mousePressEvent(QMouseEvent* event) {
  // A plain left press starts a zoom drag, Shift with left sets cursor A, and a right press sets
  // cursor B.
  if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier) == 0) {
    dragStart_ = event->position().toPoint();
    dragNow_ = *dragStart_;
  } else if (event->button() == Qt::LeftButton) {
    CursorA = TimeAt(event->position().toPoint().x());
    update();
  } else if (event->button() == Qt::RightButton) {
    CursorB = TimeAt(event->position().toPoint().x());
    update();
  }
}

void TOsciPlotWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!dragStart_) return;
  dragNow_ = event->position().toPoint();
  update();
}

void TOsciPlotWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragStart_ || event->button() != Qt::LeftButton) return;
  const QRect r = QRect(*dragStart_, event->position().toPoint()).normalized();
  dragStart_.reset();
  const QRect plot = PlotArea(rect());
  // A rectangle of 3 px or less in either direction counts as a click and does not zoom.
  if (scope_ && r.width() > 3 && r.height() > 3) {
    // The vertical fractions are measured up from the plot bottom: f0 for the rectangle's lower
    // edge and f1 for its upper edge. With a 400 px plot, an edge 100 px above the bottom gives
    // 0.25. OnZoomed runs only when ZoomTo reports true.
    const double f0 = static_cast<double>(plot.bottom() - r.bottom()) / plot.height();
    const double f1 = static_cast<double>(plot.bottom() - r.top()) / plot.height();
    if (ZoomTo(*scope_, TimeAt(r.left()), TimeAt(r.right()), f0, f1) && OnZoomed) OnZoomed();
  }
  update();
}

}  // namespace tolvek
