/*
 * Shows one script source read-only in a QPlainTextEdit, with a TScriptSourceGutter child drawn in
 * the left viewport margin. The gutter delegates its painting to PaintGutter and turns clicks into
 * 1-based line numbers for OnGutterClicked. The view's updateRequest signal keeps the gutter
 * scrolled and repainted along with the text, and blockCountChanged resizes the margin.
 * Breakpoints and the current position are drawn as extra selections that UpdateMarks rebuilds
 * whenever either changes; a page without text marks nothing.
 */
#include "ui/script/script_source_view.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>

#include <algorithm>

#include "ui/qt_text.h"

namespace tolvek {

class TScriptSourceGutter : public QWidget {
public:
  explicit TScriptSourceGutter(TScriptSourceView& view) : QWidget(&view), view_(view) {
    setObjectName(QStringLiteral("sourceGutter"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Click to toggle the breakpoint of the line"));
  }
  // The height hint is 0 because resizeEvent sets the gutter's real geometry.
  QSize sizeHint() const override { return QSize(view_.GutterWidth(), 0); }

protected:
  void paintEvent(QPaintEvent* event) override { view_.PaintGutter(event); }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const int y = static_cast<int>(event->position().y());
    // Only blocks from the first visible one down to the gutter's bottom are checked; a click
    // below the last line does nothing.
    for (QTextBlock block = view_.firstVisibleBlock(); block.isValid(); block = block.next()) {
      const QRectF box = view_.blockBoundingGeometry(block).translated(view_.contentOffset());
      if (box.top() > height()) break;
      if (y >= box.top() && y < box.bottom()) {
        if (view_.OnGutterClicked) view_.OnGutterClicked(block.blockNumber() + 1);
        return;
      }
    }
  }

private:
  TScriptSourceView& view_;
};

TScriptSourceView::TScriptSourceView(uint16_t storageID, const std::string& name,
                                     const std::string* text, QWidget* parent)
    : QPlainTextEdit(parent), storageID_(storageID), name_(name), hasText_(text != nullptr) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  gutter_ = new TScriptSourceGutter(*this);

  if (hasText_) {
    setPlainText(SourceText(*text));
  } else {
    setPlainText(QStringLiteral("(the text of %1 cannot be shown)").arg(ToQt(name.empty() ? "this source" : name)));
  }

  // A growing line count can need another digit, so the margin is widened as blocks are added.
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(GutterWidth(), 0, 0, 0); });
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    // A nonzero dy means the text scrolled, so the gutter's pixels move with it; otherwise only
    // the changed strip is repainted.
    if (dy) gutter_->scroll(0, dy);
    else gutter_->update(0, rect.y(), gutter_->width(), rect.height());
  });
  setViewportMargins(GutterWidth(), 0, 0, 0);
}

// For example "a\r\nb" becomes "a \nb" and "a\rb" becomes "a\nb", each keeping four characters.
QString TScriptSourceView::SourceText(std::string bytes) {
  // The editor would fold CR LF into one line break: a CR becomes a blank before LF and a line
  // break on its own, so every character stays where the script's positions count it.
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\r') bytes[i] = i + 1 < bytes.size() && bytes[i + 1] == '\n' ? ' ' : '\n';
  // Latin-1: one character per byte, as the positions count.
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// One digit per decimal place of the line count, plus one spare digit width and 16 pixels: 250
// lines give 3 digits, so the width is 16 plus 4 digit advances.
int TScriptSourceView::GutterWidth() const {
  int digits = 1;
  for (int n = std::max(1, blockCount()); n >= 10; n /= 10) ++digits;
  return 16 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * (digits + 1);
}

// The gutter is laid over the left edge of the contents rectangle, inside the margin that
// setViewportMargins reserves.
void TScriptSourceView::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect area = contentsRect();
  gutter_->setGeometry(QRect(area.left(), area.top(), GutterWidth(), area.height()));
}

void TScriptSourceView::PaintGutter(QPaintEvent* event) {
  QPainter painter(gutter_);
  painter.fillRect(event->rect(), palette().color(QPalette::Window));
  // The breakpoint dot is 6 pixels smaller than a line and sits 3 pixels in from the line's
  // top-left corner.
  const int dot = fontMetrics().height() - 6;
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
    if (box.top() > event->rect().bottom()) break;
    // Hidden blocks and blocks above the repainted rectangle draw nothing.
    if (!block.isVisible() || box.bottom() < event->rect().top()) continue;
    const int line = block.blockNumber() + 1;
    const int top = static_cast<int>(box.top());
    if (LineHasBreakpoint(line)) {
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setBrush(QColor(200, 30, 30));
      painter.setPen(Qt::NoPen);
      painter.drawEllipse(QRect(3, top + 3, dot, dot));
    }
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(0, top, gutter_->width() - 4, fontMetrics().height(), Qt::AlignRight,
                     QString::number(line));
  }
}

// The value is in viewport coordinates, so it changes with scrolling; a line outside the document
// gives -1.
int TScriptSourceView::LineTop(int32_t line) const {
  QTextBlock block = document()->findBlockByNumber(line - 1);
  if (!block.isValid()) return -1;
  return static_cast<int>(blockBoundingGeometry(block).translated(contentOffset()).top());
}

void TScriptSourceView::SetCurrent(int32_t position, int32_t length) {
  if (!hasText_) return;
  currentPosition_ = position;
  // A zero or negative length still highlights one character.
  currentLength_ = std::max<int32_t>(length, 1);
  QTextCursor cursor(document());
  // characterCount includes the document's final paragraph separator, so the last valid cursor
  // position is one less.
  cursor.setPosition(std::clamp<int>(position, 0, document()->characterCount() - 1));
  setTextCursor(cursor);
  centerCursor();
  UpdateMarks();
}

void TScriptSourceView::ClearCurrent() {
  currentPosition_ = -1;
  UpdateMarks();
}

void TScriptSourceView::SetBreakpoints(std::vector<TMark> marks) {
  breakpoints_ = std::move(marks);
  UpdateMarks();
  gutter_->update();
}

bool TScriptSourceView::LineHasBreakpoint(int32_t line) const {
  return std::any_of(breakpoints_.begin(), breakpoints_.end(),
                     [line](const TMark& mark) { return mark.Line == line; });
}

void TScriptSourceView::UpdateMarks() {
  QList<QTextEdit::ExtraSelection> selections;
  if (!hasText_) {
    setExtraSelections(selections);
    return;
  }
  const int end = document()->characterCount() - 1;
  auto range = [&](int32_t position, int32_t length) {
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp<int>(position, 0, end));
    cursor.setPosition(std::clamp<int>(position + length, 0, end), QTextCursor::KeepAnchor);
    return cursor;
  };
  for (const TMark& mark : breakpoints_) {
    QTextEdit::ExtraSelection selection;
    selection.cursor = range(mark.Position, mark.Length);
    selection.format.setBackground(QColor(255, 170, 170));
    selections << selection;
  }
  // The current line and token are added after the breakpoint marks, so they are drawn over a
  // breakpoint on the same element.
  if (currentPosition_ >= 0) {
    QTextEdit::ExtraSelection line;
    line.cursor = range(currentPosition_, 0);
    line.format.setBackground(QColor(255, 250, 205));
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    selections << line;
    QTextEdit::ExtraSelection token;
    token.cursor = range(currentPosition_, currentLength_);
    token.format.setBackground(QColor(255, 215, 0));
    token.format.setForeground(Qt::black);
    selections << token;
  }
  setExtraSelections(selections);
}

}  // namespace tolvek
