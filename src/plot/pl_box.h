// Boxes of a document: a clip box holds elements at fixed places; a text box lays its
// elements out in lines (words, tabs, line breaks and nested boxes); a flow box is a text box
// whose lines are spread over pages, each page a range of its elements. A box paints its
// children clipped to its inner rectangle, then its border.
//
// Line layout in short: elements are placed left to right with the trailing space of the one
// before; one that does not fit starts the next line unless it is the line's first (then it
// stays, and is clipped when painted); baselines of a line align; a line made of a line break
// alone has no height. A flow box starts a new page before a line that does not fit under the
// lines above it; a line taller than the box gets a page of its own after an empty one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plot/pl_object.h"
#include "plot/pl_tab_list.h"

namespace tolvek {

class TPLTable;

// Border widths and, per side, the index of the document's pen it is drawn with; a side with
// pen index 0 or below is not drawn.
class TPLBorder : public TPLObject {
public:
  int left = 0, right = 0, top = 0, bottom = 0;
  int leftPen = 0, rightPen = 0, topPen = 0, bottomPen = 0;

  void SetAll(int width, int pen) {
    left = right = top = bottom = width;
    leftPen = rightPen = topPen = bottomPen = pen;
  }
  void Process(TPLPass, TPLContext&) override {}
  const char* ClassName() const override { return "TPLBorder"; }
};

class TPLClipBox : public TPLFrame {
public:
  TPLClipBox();

  bool visible = true;
  bool autoHeight = false;
  // The height the last layout found for the contents (without the border).
  int autoHeightValue = 0;

  TPLCollection& Children() { return *children_; }
  void AddBox(TPLRef<TPLClipBox> box) { children_->Add(std::move(box)); }
  bool HasBorder() const { return static_cast<bool>(border_); }
  // Created on first use.
  TPLBorder& Border();
  void SetBorder(TPLRef<TPLBorder> border) { border_ = std::move(border); }
  TPLRef<TPLBorder> BorderRef() const { return border_; }

  int InnerWidth() const;
  int InnerHeight() const;
  // Sets the height; the box sits on the baseline of a line with its bottom edge.
  void SetHeight(int h) {
    height = h;
    ascent = anchorY = h;
  }

  void Process(TPLPass pass, TPLContext& context) override;
  TPLKind Kind() const override { return visible ? TPLKind::pkFrame : TPLKind::pkNone; }
  const char* ClassName() const override { return "TPLClipBox"; }

protected:
  virtual void MeasureChildren(TPLContext& context);
  // Places the children and sets autoHeightValue.
  virtual void Layout(TPLContext& context);
  virtual void PaintChildren(TPLContext& context);

  TPLRef<TPLCollection> children_;
  TPLRef<TPLBorder> border_;
};

enum TPLAlignment { alLeft = 0, alCenter = 1, alRight = 2 };

class TPLTextBox : public TPLClipBox {
public:
  int fontIndex = 0;
  int alignment = alLeft;

  // Optional; a tab does nothing in a box without one.
  bool HasTabList() const { return static_cast<bool>(tabs_); }
  TPLTabList& TabList();

  // Words, tabs and line breaks of `text` in the current font.
  void AddText(std::string_view text);
  // One word, whatever it holds.
  void AddWord(std::string text);
  void AddTabs(int count);
  void AddLineBreak();

  const char* ClassName() const override { return "TPLTextBox"; }

protected:
  void Layout(TPLContext& context) override;
  // Flow boxes close a page before the line starting at element `lineFirst`.
  virtual void StartPage(size_t lineFirst) { (void)lineFirst; }
  virtual void EndPages(size_t count) { (void)count; }
  virtual bool Paged() const { return false; }

private:
  TPLRef<TPLTabList> tabs_;
};

// The children of one page of a flow box: elements first..last of its collection.
class TPLFlowPage : public TPLObject {
public:
  TPLFlowPage(TPLRef<TPLCollection> items, size_t first, size_t last)
      : items(std::move(items)), first(first), last(last) {}
  TPLRef<TPLCollection> items;
  size_t first;
  size_t last;  // first - 1 for a page without elements

  bool Empty() const { return last + 1 == first; }
  void Process(TPLPass pass, TPLContext& context) override;
  const char* ClassName() const override { return "TPLFlowPage"; }
};

class TPLFlowBox : public TPLTextBox {
public:
  TPLFlowBox();
  ~TPLFlowBox() override;
  int PageCount() const { return static_cast<int>(pages_.size()); }
  const TPLFlowPage& Page(int index) const { return *pages_[static_cast<size_t>(index)]; }
  // Tables whose rows are evened out before each layout.
  void AddTable(const TPLRef<TPLTable>& table);

  const char* ClassName() const override { return "TPLFlowBox"; }

protected:
  void MeasureChildren(TPLContext& context) override;
  void Layout(TPLContext& context) override;
  void PaintChildren(TPLContext& context) override;
  void StartPage(size_t lineFirst) override;
  void EndPages(size_t count) override;
  bool Paged() const override { return true; }

private:
  std::vector<TPLRef<TPLFlowPage>> pages_;
  std::vector<TPLRef<TPLTable>> tables_;
  size_t nextFirst_ = 0;
};

}  // namespace tolvek
