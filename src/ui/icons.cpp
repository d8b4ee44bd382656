// The icons, each drawn by one small function on a 16-unit grid and rendered at the sizes the
// tree and the tool bar use.
#include "ui/icons.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <cmath>
#include <functional>

namespace tolvek {

namespace {

// One palette for every icon.
const QColor kInk(0x3a, 0x3f, 0x47);
const QColor kPaper(0xf7, 0xf7, 0xf4);
const QColor kBlue(0x2f, 0x6d, 0xb5);
const QColor kLightBlue(0xa9, 0xc8, 0xec);
const QColor kGreen(0x2e, 0x9d, 0x4a);
const QColor kRed(0xcc, 0x39, 0x2f);
const QColor kAmber(0xe2, 0xa8, 0x2a);
const QColor kLightAmber(0xf6, 0xd7, 0x85);
const QColor kGrey(0x9a, 0xa0, 0xa8);

using TPaint = std::function<void(QPainter&)>;

// Round joins and caps keep thin strokes soft at corners and ends once scaled; the default is an
// ink line one grid unit wide.
QPen Outline(const QColor& color = kInk, qreal width = 1.0) {
  QPen pen(color, width);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

// The same paint function is drawn at four pixel sizes by scaling the 16-unit grid, e.g. at 48
// pixels the scale is 3, so a 1-unit line is 3 pixels wide; QIcon then picks the pixmap nearest
// the size asked for.
QIcon Render(const TPaint& paint) {
  QIcon icon;
  for (int size : {16, 24, 32, 48}) {
    QPixmap pixmap(size, size);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    paint(painter);
    // Painting on the pixmap is finished before the pixmap is handed to the icon.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// A sheet whose top-right corner is folded down by 3 units; the two extra lines draw the crease.
void Page(QPainter& p, const QRectF& r) {
  p.setPen(Outline());
  p.setBrush(kPaper);
  QPainterPath path;
  const qreal fold = 3;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - fold, r.top());
  path.lineTo(r.right(), r.top() + fold);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.drawPath(path);
  p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
  p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void TextLines(QPainter& p, qreal left, qreal right, qreal top, int count) {
  p.setPen(Outline(kGrey, 1.0));
  for (int i = 0; i < count; ++i) p.drawLine(QPointF(left, top + 2.0 * i), QPointF(right, top + 2.0 * i));
}

// The darker back with its tab is drawn first, and the lighter front covers its lower part.
void Folder(QPainter& p) {
  p.setPen(Outline());
  p.setBrush(kAmber);
  QPainterPath back;
  back.moveTo(1.5, 3.5);
  back.lineTo(6, 3.5);
  back.lineTo(7.5, 5);
  back.lineTo(14.5, 5);
  back.lineTo(14.5, 13.5);
  back.lineTo(1.5, 13.5);
  back.closeSubpath();
  p.drawPath(back);
  p.setBrush(kLightAmber);
  p.drawRect(QRectF(1.5, 6.5, 13, 7));
}

// A drive: a box with a front panel and a status lamp.
void Drive(QPainter& p, const QColor& lamp, const QColor& front) {
  p.setPen(Outline());
  p.setBrush(kPaper);
  p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1.5, 1.5);
  p.setBrush(front);
  p.drawRect(QRectF(4.5, 3.5, 7, 5));
  p.setPen(Outline(kGrey));
  p.drawLine(QPointF(4.5, 10.5), QPointF(8.5, 10.5));
  p.drawLine(QPointF(4.5, 12.5), QPointF(8.5, 12.5));
  p.setPen(Outline(kInk, 0.8));
  p.setBrush(lamp);
  p.drawEllipse(QPointF(11, 11.5), 1.6, 1.6);
}

// Each of the eight teeth spans radius 3 to 7 above the centre, and the painter turns 45 degrees
// after each one; save and restore undo the translation and rotations. The body, radius 4.8, then
// covers the teeth's inner ends.
void Gear(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.save();
  p.translate(8, 8);
  for (int i = 0; i < 8; ++i) {
    p.drawRoundedRect(QRectF(-1.3, -7, 2.6, 4), 0.6, 0.6);
    p.rotate(45);
  }
  p.restore();
  p.setPen(Outline());
  p.setBrush(kBlue);
  p.drawEllipse(QPointF(8, 8), 4.8, 4.8);
  p.setBrush(kPaper);
  p.drawEllipse(QPointF(8, 8), 1.9, 1.9);
}

void PlainNode(QPainter& p) {
  p.setPen(Outline());
  p.setBrush(kLightBlue);
  p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 2, 2);
}

// u is the unit vector along the shaft and n its normal; the head's tip lies 1.5 units past `to`,
// its base 2.5 units back and 3 units to each side. For DrawOpen, from (11,12) to (11,7.5) gives
// u=(0,-1) and n=(1,0), so the tip is at (11,6) and the base corners at (14,10) and (8,10).
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& color) {
  p.setPen(Outline(color, 2.0));
  p.drawLine(from, to);
  const QPointF d = to - from;
  const qreal length = std::hypot(d.x(), d.y());
  const QPointF u = d / length, n(-u.y(), u.x());
  QPolygonF head;
  head << to + u * 1.5 << to - u * 2.5 + n * 3 << to - u * 2.5 - n * 3;
  // The head is drawn with a thinner pen and filled, so its tip stays pointed.
  p.setPen(Outline(color, 1.0));
  p.setBrush(color);
  p.drawPolygon(head);
}

// A right-pointing play triangle filling `r`, outlined in a darker shade of its fill colour.
void Triangle(QPainter& p, const QRectF& r, const QColor& color) {
  p.setPen(Outline(color.darker(130)));
  p.setBrush(color);
  QPolygonF play;
  play << r.topLeft() << QPointF(r.right(), r.center().y()) << r.bottomLeft();
  p.drawPolygon(play);
}

// A window whose lighter left pane shows tree branches.
void DrawHideTree(QPainter& p) {
  p.setPen(Outline());
  p.setBrush(kPaper);
  p.drawRect(QRectF(1.5, 2.5, 13, 11));
  p.setBrush(kLightBlue);
  p.drawRect(QRectF(1.5, 2.5, 5, 11));
  p.setPen(Outline(kBlue));
  p.drawLine(QPointF(3, 5), QPointF(5, 5));
  p.drawLine(QPointF(4, 7.5), QPointF(5.5, 7.5));
  p.drawLine(QPointF(4, 10), QPointF(5.5, 10));
  p.drawLine(QPointF(3.5, 5), QPointF(3.5, 10));
}

void DrawOpen(QPainter& p) {
  Folder(p);
  Arrow(p, QPointF(11, 12), QPointF(11, 7.5), kBlue);
}

void DrawSave(QPainter& p) {
  p.setPen(Outline());
  p.setBrush(kBlue);
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1, 1);
  p.setBrush(kPaper);
  p.drawRect(QRectF(4, 1.5, 8, 5));
  p.setBrush(kLightBlue);
  p.drawRect(QRectF(4, 9.5, 8, 5));
  p.setPen(Outline(kInk));
  p.drawLine(QPointF(10, 2.8), QPointF(10, 5.2));
}

void DrawPrint(QPainter& p) {
  p.setPen(Outline());
  p.setBrush(kPaper);
  p.drawRect(QRectF(4.5, 1.5, 7, 5));
  p.setBrush(kGrey);
  p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1);
  p.setBrush(kPaper);
  p.drawRect(QRectF(4.5, 10.5, 7, 4));
  p.setPen(Outline(kGreen, 1.5));
  p.drawPoint(QPointF(12.5, 8.5));
}

void DrawCut(QPainter& p) {
  p.setPen(Outline(kInk, 1.2));
  p.drawLine(QPointF(4.5, 1.5), QPointF(10.5, 10));
  p.drawLine(QPointF(11.5, 1.5), QPointF(5.5, 10));
  p.setBrush(Qt::NoBrush);
  p.setPen(Outline(kRed, 1.4));
  p.drawEllipse(QPointF(4.5, 12), 2.3, 2.3);
  p.drawEllipse(QPointF(11.5, 12), 2.3, 2.3);
}

void DrawCopy(QPainter& p) {
  Page(p, QRectF(1.5, 1.5, 8, 10));
  Page(p, QRectF(6.5, 4.5, 8, 10));
  TextLines(p, 8, 12, 9, 3);
}

void DrawPaste(QPainter& p) {
  p.setPen(Outline());
  p.setBrush(kAmber);
  p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);
  p.setBrush(kGrey);
  p.drawRect(QRectF(4.5, 1.5, 4, 2.5));
  Page(p, QRectF(7.5, 6.5, 7, 8));
  TextLines(p, 9, 12, 10, 2);
}

void DrawRunScript(QPainter& p) {
  Page(p, QRectF(1.5, 1.5, 9, 13));
  TextLines(p, 3, 7, 5, 4);
  Triangle(p, QRectF(8, 7, 6.5, 7.5), kGreen);
}

void DrawStart(QPainter& p) { Triangle(p, QRectF(3.5, 2, 10, 12), kGreen); }

void DrawStop(QPainter& p) {
  p.setPen(Outline(kRed.darker(130)));
  p.setBrush(kRed);
  p.drawRoundedRect(QRectF(3, 3, 10, 10), 1.5, 1.5);
}

void DrawReset(QPainter& p) {
  p.setPen(Outline(kBlue, 2.0));
  p.setBrush(Qt::NoBrush);
  // Arc angles are in sixteenths of a degree, counter-clockwise from three o'clock: starting at
  // 100 and sweeping 290 degrees leaves a 70-degree gap at the upper right, where the arrowhead
  // goes.
  p.drawArc(QRectF(2.5, 2.5, 11, 11), 100 * 16, 290 * 16);
  p.setPen(Outline(kBlue, 1.0));
  p.setBrush(kBlue);
  QPolygonF head;
  head << QPointF(6.2, 0.6) << QPointF(10.2, 3) << QPointF(6.2, 5.4);
  p.drawPolygon(head);
}

void DrawDownload(QPainter& p) {
  // Firmware going down into the drive: an arrow onto a chip.
  p.setPen(Outline());
  p.setBrush(kGrey);
  // The chip body, with three pins below it.
  p.drawRect(QRectF(3.5, 10.5, 9, 4));
  p.setPen(Outline(kInk, 1.0));
  for (qreal x : {5.0, 8.0, 11.0}) p.drawLine(QPointF(x, 14.5), QPointF(x, 15.5));
  Arrow(p, QPointF(8, 1), QPointF(8, 7.5), kBlue);
}

void DrawLogin(QPainter& p) {
  Drive(p, kGreen, kLightBlue);
  // The plus is drawn twice, first wide in the paper colour as a halo and then green on top, so it
  // stands apart from the drive's outline beneath.
  p.setPen(Outline(kPaper, 3));
  p.drawLine(QPointF(13, 3), QPointF(13, 7));
  p.drawLine(QPointF(11, 5), QPointF(15, 5));
  p.setPen(Outline(kGreen, 1.8));
  p.drawLine(QPointF(13, 3), QPointF(13, 7));
  p.drawLine(QPointF(11, 5), QPointF(15, 5));
}

void DrawLogout(QPainter& p) {
  Drive(p, kGrey, kLightBlue);
  // The same halo technique as DrawLogin, with a red minus.
  p.setPen(Outline(kPaper, 3));
  p.drawLine(QPointF(11, 5), QPointF(15, 5));
  p.setPen(Outline(kRed, 1.8));
  p.drawLine(QPointF(11, 5), QPointF(15, 5));
}

void DrawApplication(QPainter& p) {
  Drive(p, kGreen, kBlue);
}

// Pixmaps must go before the application object does, so the icons made once are kept by an
// object the application frees.
class TIconCache : public QObject {
public:
  using QObject::QObject;
  // Tree icons already rendered, keyed by image index.
  QHash<int, QIcon> Tree;
  // Painters that RegisterTreeIcon added, used for indexes the switch in TreeIcon does not name.
  QHash<int, TPaint> TreePainters;
  // Action icons already rendered, keyed by the enum's integer value.
  QHash<int, QIcon> Actions;
  // Null until the first call to ApplicationIcon renders it.
  QIcon Application;
};

// The cache is made on first use as a child of the application object, so the application frees
// it; the static QPointer then turns null, and a later call builds a fresh cache.
TIconCache& Cache() {
  static QPointer<TIconCache> cache;
  if (!cache) cache = new TIconCache(QCoreApplication::instance());
  return *cache;
}

}  // namespace

QIcon TreeIcon(int index) {
  // A negative index gives a null icon.
  if (index < 0) return QIcon();
  QHash<int, QIcon>& cache = Cache().Tree;
  auto it = cache.find(index);
  if (it != cache.end()) return *it;
  QIcon icon;
  switch (index) {
    case tiServiceItem: icon = Render(Gear); break;
    case tiProject: icon = Render(Folder); break;
    case tiDeviceReady: icon = Render([](QPainter& p) { Drive(p, kGreen, kLightBlue); }); break;
    case tiDeviceNotReady: icon = Render([](QPainter& p) { Drive(p, kRed, kGrey); }); break;
    // Any other index uses its registered painter, or PlainNode when none is registered.
    default: icon = Render(Cache().TreePainters.value(index, PlainNode)); break;
  }
  // Once cached, an icon is reused until RegisterTreeIcon removes its entry.
  cache.insert(index, icon);
  return icon;
}

void RegisterTreeIcon(int index, std::function<void(QPainter&)> paint) {
  // Dropping the rendered icon makes the next TreeIcon call render with the new painter; for the
  // four indexes TreeIcon's switch names, the registered painter is never used.
  Cache().Tree.remove(index);
  Cache().TreePainters.insert(index, std::move(paint));
}

QIcon ActionIcon(TActionIcon which) {
  QHash<int, QIcon>& cache = Cache().Actions;
  const int key = static_cast<int>(which);
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  TPaint paint;
  // Each enumerator has its own case.
  switch (which) {
    case TActionIcon::HideTree: paint = DrawHideTree; break;
    case TActionIcon::Open: paint = DrawOpen; break;
    case TActionIcon::Save: paint = DrawSave; break;
    case TActionIcon::Print: paint = DrawPrint; break;
    case TActionIcon::Cut: paint = DrawCut; break;
    case TActionIcon::Copy: paint = DrawCopy; break;
    case TActionIcon::Paste: paint = DrawPaste; break;
    case TActionIcon::RunScript: paint = DrawRunScript; break;
    case TActionIcon::Start: paint = DrawStart; break;
    case TActionIcon::Stop: paint = DrawStop; break;
    case TActionIcon::Reset: paint = DrawReset; break;
    case TActionIcon::Download: paint = DrawDownload; break;
    case TActionIcon::Login: paint = DrawLogin; break;
    case TActionIcon::Logout: paint = DrawLogout; break;
  }
  const QIcon icon = Render(paint);
  cache.insert(key, icon);
  return icon;
}

QIcon ApplicationIcon() {
  QIcon& icon = Cache().Application;
  // Rendered on the first call and reused while the cache lives.
  if (icon.isNull()) icon = Render(DrawApplication);
  return icon;
}

}  // namespace tolvek
