// The mapping from document units to device pixels, and the canvas a document is measured
// and painted on. Each axis maps with a fraction p/q close to the viewport's size over the
// window's size, so that every conversion is integer arithmetic and a document measures the
// same wherever it is painted. A scale of zero or one that is not a finite number (an empty
// window or viewport) leaves the context unusable: it then measures and paints nothing.
//
// TPLPrintContext drives a TPLPrinter: set-up from its page geometry, begin, abort and finish
// printing ("already printing" when begun twice). TPLViewContext maps a window's client area
// at a given number of document units per pixels. All of it runs on the painting thread.
#pragma once

#include <cstdint>
#include <memory>

#include "plot/pl_canvas.h"
#include "plot/pl_printer.h"

namespace tolvek {

class TPLDocument;
class TPLFont;

// The fraction p/q for `scale`: q doubles from 1 until p/q is within 0.1 % of the scale.
// False (p 0, q 1) when the scale is zero, not finite, or needs a q too large to be exact.
bool ScaleFraction(double scale, int64_t& p, int64_t& q);

class TPLContext {
public:
  explicit TPLContext(TPLCanvas* canvas) : canvas_(canvas) {}
  virtual ~TPLContext() = default;

  // The document is borrowed; it must outlive its use here.
  void SetDocument(TPLDocument* document) { document_ = document; }
  TPLDocument* Document() const { return document_; }
  TPLCanvas& Canvas() const { return *canvas_; }
  void SetCanvas(TPLCanvas* canvas) { canvas_ = canvas; }

  void SetWindow(const TPLRect& window);
  void SetViewport(const TPLRect& viewport);
  const TPLRect& Window() const { return window_; }
  const TPLRect& Viewport() const { return viewport_; }
  TPLSize PageSize() const { return pageSize_; }
  void SetPageSize(TPLSize size) { pageSize_ = size; }
  int CurrentPage() const { return currentPage_; }
  void SetCurrentPage(int page) { currentPage_ = page; }
  TPLPoint StartOffset() const { return startOffset_; }
  void SetStartOffset(TPLPoint offset) { startOffset_ = offset; }

  // Recomputes the scale after a rectangle changed; true when it can be used.
  bool UpdateScale();
  bool Usable() const { return usable_; }

  // Measure pass over the document (after UpdateScale), then the offset back at the start.
  void Render();
  // Paint pass of the current page from the start offset.
  void Paint();

  // The sum of the positions of the boxes entered while painting.
  TPLPoint Offset() const { return offset_; }
  void SetOffset(TPLPoint offset) { offset_ = offset; }
  void MoveOffset(int dx, int dy) {
    offset_.x += dx;
    offset_.y += dy;
  }

  // Document position (relative to the current offset) to device pixels, and lengths both ways.
  int ToDeviceX(int v) const;
  int ToDeviceY(int v) const;
  int LengthToDeviceX(int v) const;
  int LengthToDeviceY(int v) const;
  int LengthToDocX(int v) const;
  int LengthToDocY(int v) const;
  // A document rectangle (relative to the current offset) in device pixels.
  TPLRect ToDevice(const TPLRect& r) const;

  // Selects the document's font `index` on the canvas; an index that names no font fails with
  // `who` + ".GetFont: font index error".
  const TPLFont& SelectFont(int index, const char* who);
  // Selects the document's pen `index` in `color`; without such a pen the thinnest line.
  void SelectPen(int index, TPLColor color = clBlack, TPLPenStyle style = TPLPenStyle::psSolid);

  int64_t ScaleP(bool vertical) const { return vertical ? py_ : px_; }
  int64_t ScaleQ(bool vertical) const { return vertical ? qy_ : qx_; }

protected:
  TPLCanvas* canvas_;
  TPLDocument* document_ = nullptr;

private:
  TPLRect window_{0, 0, 1, 1};
  TPLRect viewport_{0, 0, 1, 1};
  TPLSize pageSize_;
  int currentPage_ = 0;
  TPLPoint startOffset_;
  TPLPoint offset_;
  bool dirty_ = true;
  bool usable_ = false;
  int64_t px_ = 1, qx_ = 1, py_ = 1, qy_ = 1;
  int64_t originX_ = 0, originY_ = 0;
};

class TPLPrintContext : public TPLContext {
public:
  explicit TPLPrintContext(TPLPrinter& printer) : TPLContext(&printer.Canvas()), printer_(printer) {}
  ~TPLPrintContext() override;

  // Maps document units (`unitsPerMM` per millimetre) onto the paper, counted from its corner,
  // and sets the page size in document units.
  void SetupPrinter(int unitsPerMM);
  // Fails with "already printing" when printing.
  void BeginPrint();
  void AbortPrint();
  // Lays the document out and prints page 0, 1, ... with a new printer page between pages.
  void FinishPrint();
  bool Printing() const { return printing_; }

private:
  TPLPrinter& printer_;
  bool printing_ = false;
};

class TPLViewContext : public TPLContext {
public:
  using TPLContext::TPLContext;
  // `docUnits` document units per `pixels` pixels over a client area of the given size; an
  // empty client area keeps the mapping it had.
  void SetScale(int docUnits, int pixels);
  void Resize(int clientWidth, int clientHeight);
  int ScaleDocUnits() const { return docUnits_; }
  int ScalePixels() const { return pixels_; }

private:
  void Apply();
  int docUnits_ = 1;
  int pixels_ = 1;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
};

}  // namespace tolvek
