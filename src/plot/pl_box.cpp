/*
 * Lays out and paints boxed page-layout objects. A clip box measures its children, takes its
 * automatic height from the lowest direct frame, paints the children clipped to the area inside
 * its border and then draws the border lines. A text box turns text into word, tab and line-break
 * children and flows frames into lines with a shared baseline, alignment and, when paged, page
 * breaks through the StartPage and EndPages hooks. A flow box records those pages as ranges of its
 * children and paints only the context's current page; it also measures its registered tables
 * after the children.
 */
#include "plot/pl_box.h"

#include <algorithm>

#include "plot/pl_context.h"
#include "plot/pl_table.h"
#include "plot/pl_text.h"

namespace tolvek {

TPLClipBox::TPLClipBox() : children_(MakePL<TPLCollection>()) {}

TPLBorder& TPLClipBox::Border() {
  // Created on first access; until then the box has no insets and no border lines.
  if (!border_) border_ = MakePL<TPLBorder>();
  return *border_;
}

int TPLClipBox::InnerWidth() const {
  // An invisible box has no inner area, so a text box inside it lays out against a width of zero.
  if (!visible) return 0;
  return border_ ? width - border_->left - border_->right : width;
}

int TPLClipBox::InnerHeight() const {
  if (!visible) return 0;
  return border_ ? height - border_->top - border_->bottom : height;
}

void TPLClipBox::Process(TPLPass pass, TPLContext& context) {
  // Measuring happens even for an invisible box; Layout must set autoHeightValue before the
  // automatic height is taken from it.
  if (pass == TPLPass::ppMeasure) {
    MeasureChildren(context);
    Layout(context);
    if (autoHeight) height = autoHeightValue + (border_ ? border_->top + border_->bottom : 0);
    SetHeight(height);
    return;
  }
  if (!visible) return;
  TPLPoint saved = context.Offset();
  context.MoveOffset(x, y);
  if (border_) context.MoveOffset(border_->left, border_->top);
  TPLRect clip = context.ToDevice({0, 0, InnerWidth(), InnerHeight()});
  ++clip.right;
  ++clip.bottom;
  TPLCanvas& canvas = context.Canvas();
  canvas.PushClip(clip);
  // On a throwing child, the clip and offset are restored before rethrowing, so later objects are
  // not painted clipped or shifted.
  try {
    PaintChildren(context);
  } catch (...) {
    canvas.PopClip();
    context.SetOffset(saved);
    throw;
  }
  canvas.PopClip();
  context.SetOffset(saved);
  // Borders are drawn after the clip is popped and from the box's outer corner, so lines at
  // `width` and `height` are not cut off by the inner area.
  if (border_) {
    context.MoveOffset(x, y);
    auto line = [&](int pen, int x0, int y0, int x1, int y1) {
      // A pen of zero or less leaves that side undrawn.
      if (pen <= 0) return;
      context.SelectPen(pen);
      canvas.MoveTo(context.ToDeviceX(x0), context.ToDeviceY(y0));
      canvas.LineTo(context.ToDeviceX(x1), context.ToDeviceY(y1));
    };
    line(border_->topPen, 0, 0, width, 0);
    line(border_->bottomPen, 0, height, width, height);
    line(border_->leftPen, 0, 0, 0, height);
    line(border_->rightPen, width, 0, width, height);
    context.SetOffset(saved);
  }
}

void TPLClipBox::MeasureChildren(TPLContext& context) { children_->Process(TPLPass::ppMeasure, context); }

void TPLClipBox::Layout(TPLContext&) {
  // Only direct frame children count; with none, the automatic height is 0.
  int bottom = 0;
  for (size_t i = 0; i < children_->Count(); ++i) {
    TPLObject* child = children_->At(i);
    if (child->Kind() != TPLKind::pkFrame) continue;
    auto* frame = static_cast<TPLFrame*>(child);
    bottom = std::max(bottom, frame->y + frame->height);
  }
  autoHeightValue = bottom;
}

void TPLClipBox::PaintChildren(TPLContext& context) { children_->Process(TPLPass::ppPaint, context); }

TPLTabList& TPLTextBox::TabList() {
  // Without a tab list, tab children in Layout do not move x.
  if (!tabs_) tabs_ = MakePL<TPLTabList>();
  return *tabs_;
}

namespace {

// Receives SplitText's pieces and appends them as children; words use the box's fontIndex at the
// time they arrive.
class TBoxSink : public TPLTextSink {
public:
  explicit TBoxSink(TPLTextBox& box) : box_(box) {}
  void Word(std::string word) override {
    box_.Children().Add(MakePL<TPLText>(std::move(word), box_.fontIndex, haLeft, vaBaseline));
  }
  void Tab() override { box_.AddTabs(1); }
  void LineBreak() override { box_.AddLineBreak(); }

private:
  TPLTextBox& box_;
};

}  // namespace

void TPLTextBox::AddText(std::string_view text) {
  TBoxSink sink(*this);
  SplitText(text, sink);
}

void TPLTextBox::AddWord(std::string text) {
  children_->Add(MakePL<TPLText>(std::move(text), fontIndex, haLeft, vaBaseline));
}

void TPLTextBox::AddTabs(int count) {
  for (int i = 0; i < count; ++i) children_->Add(MakePL<TPLHorzTab>());
}

void TPLTextBox::AddLineBreak() { children_->Add(MakePL<TPLLineBreak>()); }

void TPLTextBox::Layout(TPLContext&) {
  const int innerWidth = InnerWidth();
  const int innerHeight = InnerHeight();
  const size_t count = children_->Count();
  size_t first = 0;
  // `first` is the line's first child, `x` the right edge of the last placed frame, `pending` that
  // frame's trailing space (added only if another frame follows), and `used` the height of the
  // finished lines.
  int lineHeight = 0, lineAscent = 0, x = 0, pending = 0, used = 0;

  auto finishLine = [&](size_t last) {
    // A line that no longer fits on the page starts a new page at its first child.
    if (Paged() && used + lineHeight > innerHeight) {
      StartPage(first);
      used = 0;
    }
    TPLFrame* lastFrame = nullptr;
    for (size_t k = first; k <= last && k < count; ++k) {
      TPLObject* e = children_->At(k);
      if (e->Kind() != TPLKind::pkFrame) continue;
      auto* frame = static_cast<TPLFrame*>(e);
      // Frames share a baseline at the line's largest ascent: with lineAscent 12 and anchorY 10,
      // the frame sits 2 below the line's top.
      frame->y = used + lineAscent - frame->anchorY;
      lastFrame = frame;
    }
    if (lastFrame && alignment != alLeft) {
      // The free width is measured from the last frame, and only a positive shift moves the line.
      int freeWidth = innerWidth - (lastFrame->x + lastFrame->width);
      int shift = alignment == alCenter ? freeWidth / 2 : alignment == alRight ? freeWidth : 0;
      if (shift > 0)
        for (size_t k = first; k <= last && k < count; ++k) {
          TPLObject* e = children_->At(k);
          if (e->Kind() == TPLKind::pkFrame) static_cast<TPLFrame*>(e)->x += shift;
        }
    }
    used += lineHeight;
    lineHeight = lineAscent = x = pending = 0;
    first = last + 1;
  };
  auto join = [&](TPLFrame* frame) {
    if (!frame) return;
    // The line's height and ascent are the maxima over its frames.
    lineHeight = std::max(lineHeight, frame->height);
    lineAscent = std::max(lineAscent, frame->ascent);
  };

  size_t i = 0;
  while (i < count) {
    TPLObject* e = children_->At(i);
    bool full = false, overflow = false;
    TPLFrame* frame = nullptr;
    switch (e->Kind()) {
      case TPLKind::pkFrame: {
        frame = static_cast<TPLFrame*>(e);
        // Example: x 100 and pending 5 after the previous word, with anchorX 0, put the frame at
        // 105.
        frame->x = x + pending - frame->anchorX;
        int right = frame->x + frame->width;
        if (right <= innerWidth) {
          x = right;
          pending = frame->trailingSpace;
        } else {
          full = overflow = true;
        }
        break;
      }
      case TPLKind::pkTab:
        if (tabs_) {
          uint8_t alignmentByte = 0;
          // The stop's alignment byte is ignored; a tab beyond the width ends the line.
          tabs_->NextStop(x, alignmentByte);
          if (x <= innerWidth) pending = 0;
          else full = true;
        }
        break;
      case TPLKind::pkLineBreak: full = true; break;
      case TPLKind::pkNone: break;
    }
    if (full || x > innerWidth) {
      // The overflowing frame opens the next line and is placed again with `i` unchanged. A frame
      // that overflows while first on its line stays alone on that line, so the loop always
      // advances.
      if (overflow && i != first) {
        // The element starts the next line; it is placed again there.
        finishLine(i - 1);
        continue;
      }
      join(frame);
      finishLine(i);
      ++i;
      continue;
    }
    join(frame);
    // The last child closes the final line, unless the branch above already did.
    if (i + 1 == count) finishLine(i);
    ++i;
  }
  autoHeightValue = used;
  // Lets a flow box close its last page.
  EndPages(count);
}

void TPLFlowPage::Process(TPLPass pass, TPLContext& context) {
  if (Empty()) return;
  // `last` is also bounded by the collection's count.
  for (size_t k = first; k <= last && k < items->Count(); ++k) items->At(k)->Process(pass, context);
}

TPLFlowBox::TPLFlowBox() = default;
TPLFlowBox::~TPLFlowBox() = default;

void TPLFlowBox::AddTable(const TPLRef<TPLTable>& table) { tables_.push_back(table); }

void TPLFlowBox::MeasureChildren(TPLContext& context) {
  // Tables are measured only after their cells' contents.
  TPLTextBox::MeasureChildren(context);
  // Cells are measured with their contents; rows are evened out before they flow.
  for (auto& table : tables_) table->Measure();
}

void TPLFlowBox::Layout(TPLContext& context) {
  // Clearing first keeps repeated measure passes from adding pages.
  pages_.clear();
  nextFirst_ = 0;
  TPLTextBox::Layout(context);
}

void TPLFlowBox::StartPage(size_t lineFirst) {
  // The page ends just before the line that did not fit.
  pages_.push_back(MakePL<TPLFlowPage>(children_, nextFirst_, lineFirst - 1));
  nextFirst_ = lineFirst;
}

void TPLFlowBox::EndPages(size_t count) {
  pages_.push_back(MakePL<TPLFlowPage>(children_, nextFirst_, count - 1));
}

void TPLFlowBox::PaintChildren(TPLContext& context) {
  int page = context.CurrentPage();
  // A page number outside the laid-out pages paints nothing.
  if (page < 0 || page >= PageCount()) return;
  pages_[static_cast<size_t>(page)]->Process(TPLPass::ppPaint, context);
}

}  // namespace tolvek
