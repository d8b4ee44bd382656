/*
 * Maps document units to device pixels through a per-axis fraction p/q, then drives the measure
 * and paint passes of a document over a canvas. SetWindow and SetViewport only mark the mapping
 * dirty; UpdateScale rebuilds p, q and the device origin when something changed, and Render and
 * Paint run the passes only while that mapping is usable. The print context sizes the window from
 * the printer's geometry and prints each page through Render once and Paint per page; the view
 * context derives the window from a widget's client size and a zoom ratio.
 */
#include "plot/pl_context.h"

#include <cmath>

#include "plot/pl_document.h"
#include "plot/pl_error.h"
#include "plot/pl_font.h"

namespace tolvek {

namespace {

// Beyond this q the products of positions and p no longer fit comfortably in 64 bits.
constexpr int64_t kMaxQ = int64_t{1} << 30;

// Truncates toward zero, and a zero divisor yields 0 instead of trapping.
int64_t Div(int64_t a, int64_t b) { return b == 0 ? 0 : a / b; }

int Clamp(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

}  // namespace

// Tries q = 1, 2, 4 … up to kMaxQ and keeps the first p/q within 0.1% of the scale. For 0.3 this
// reaches q = 1024 with p = 307 (0.2998). A scale so small that every p rounds to 0 is never
// accepted, so a usable fraction has p ≠ 0.
bool ScaleFraction(double scale, int64_t& p, int64_t& q) {
  p = 0;
  q = 1;
  // A zero or non-finite scale would double q for ever.
  if (!std::isfinite(scale) || scale == 0) return false;
  double magnitude = std::fabs(scale);
  for (int64_t n = 1; n <= kMaxQ; n *= 2) {
    double rounded = std::round(static_cast<double>(n) * scale);
    if (std::fabs(rounded / static_cast<double>(n) - scale) / magnitude < 0.001) {
      p = static_cast<int64_t>(rounded);
      q = n;
      return true;
    }
  }
  return false;
}

void TPLContext::SetWindow(const TPLRect& window) {
  if (window == window_) return;
  window_ = window;
  dirty_ = true;
}

void TPLContext::SetViewport(const TPLRect& viewport) {
  if (viewport == viewport_) return;
  viewport_ = viewport;
  dirty_ = true;
}

// A window of zero width or height gives a non-finite scale, which ScaleFraction rejects, so the
// context stays unusable until it changes.
bool TPLContext::UpdateScale() {
  if (!dirty_) return usable_;
  dirty_ = false;
  double sx = static_cast<double>(viewport_.right - viewport_.left) / (window_.right - window_.left);
  double sy = static_cast<double>(viewport_.bottom - viewport_.top) / (window_.bottom - window_.top);
  usable_ = ScaleFraction(sx, px_, qx_) && ScaleFraction(sy, py_, qy_);
  if (!usable_) return false;
  // The device position of document coordinate 0.
  originX_ = Div(-int64_t{window_.left} * px_, qx_) + viewport_.left;
  originY_ = Div(-int64_t{window_.top} * py_, qy_) + viewport_.top;
  return true;
}

void TPLContext::Render() {
  if (UpdateScale() && document_ && canvas_) document_->Process(TPLPass::ppMeasure, *this);
  // The measure pass may move the offset; it is reset so that later mappings start from the page's
  // offset.
  offset_ = startOffset_;
}

void TPLContext::Paint() {
  offset_ = startOffset_;
  if (UpdateScale() && document_ && canvas_) document_->Process(TPLPass::ppPaint, *this);
  offset_ = startOffset_;
}

int TPLContext::ToDeviceX(int v) const { return Clamp(Div((int64_t{v} + offset_.x) * px_, qx_) + originX_); }
int TPLContext::ToDeviceY(int v) const { return Clamp(Div((int64_t{v} + offset_.y) * py_, qy_) + originY_); }
int TPLContext::LengthToDeviceX(int v) const { return Clamp(Div(int64_t{v} * px_, qx_)); }
int TPLContext::LengthToDeviceY(int v) const { return Clamp(Div(int64_t{v} * py_, qy_)); }
// Inverse of LengthToDeviceX, for turning canvas text extents back into document units.
int TPLContext::LengthToDocX(int v) const { return Clamp(Div(int64_t{v} * qx_, px_)); }
int TPLContext::LengthToDocY(int v) const { return Clamp(Div(int64_t{v} * qy_, py_)); }

TPLRect TPLContext::ToDevice(const TPLRect& r) const {
  return {ToDeviceX(r.left), ToDeviceY(r.top), ToDeviceX(r.right), ToDeviceY(r.bottom)};
}

const TPLFont& TPLContext::SelectFont(int index, const char* who) {
  TPLFont* font = document_ ? document_->FontAt(index) : nullptr;
  if (!font) throw EPLError(std::string(who) + ".GetFont: font index error");
  font->Select(*this);
  return *font;
}

void TPLContext::SelectPen(int index, TPLColor color, TPLPenStyle style) {
  TPLPen* pen = document_ ? document_->PenAt(index) : nullptr;
  // An unknown pen index draws with width 0, the thinnest line the device has.
  canvas_->SelectPen(pen ? pen->deviceWidth : 0, color, style);
}

TPLPrintContext::~TPLPrintContext() {
  if (printing_) printer_.Abort();
}

void TPLPrintContext::SetupPrinter(int unitsPerMM) {
  TPLPrinterGeometry g = printer_.Geometry();
  double unitsX = g.horzSizeMM * unitsPerMM;
  double unitsY = g.vertSizeMM * unitsPerMM;
  double perUnitX = unitsX > 0 ? g.horzRes / unitsX : 0;
  double perUnitY = unitsY > 0 ? g.vertRes / unitsY : 0;
  TPLSize page;
  // Paper pixels divided by pixels per document unit. For 4800 px over 200 mm at 10 units/mm (2.4
  // px per unit), 5100 px of paper give a page 2125 units wide.
  if (perUnitX > 0) page.cx = static_cast<int>(std::lround(g.paperWidth / perUnitX));
  if (perUnitY > 0) page.cy = static_cast<int>(std::lround(g.paperHeight / perUnitY));
  SetPageSize(page);
  SetWindow({0, 0, page.cx, page.cy});
  // Shifting the viewport by the printable area's offset puts document 0 at the paper's corner.
  SetViewport({-g.offsetX, -g.offsetY, g.paperWidth - g.offsetX, g.paperHeight - g.offsetY});
  UpdateScale();
}

void TPLPrintContext::BeginPrint() {
  if (printing_) throw EPLError("already printing");
  printer_.BeginDoc();
  printing_ = true;
  canvas_ = &printer_.Canvas();
}

void TPLPrintContext::AbortPrint() {
  if (!printing_) return;
  printing_ = false;
  printer_.Abort();
}

void TPLPrintContext::FinishPrint() {
  if (!printing_) return;
  // Cleared first, so the destructor does not abort a job that ended or already failed here.
  printing_ = false;
  try {
    Render();
    int pages = document_ ? document_->PageCount() : 0;
    for (int page = 0; page < pages; ++page) {
      if (page > 0) printer_.NewPage();
      SetCurrentPage(page);
      Paint();
    }
    printer_.EndDoc();
  } catch (...) {
    // A half-printed document is not left open on the printer.
    printer_.Abort();
    throw;
  }
}

void TPLViewContext::SetScale(int docUnits, int pixels) {
  docUnits_ = docUnits;
  pixels_ = pixels;
  Apply();
}

void TPLViewContext::Resize(int clientWidth, int clientHeight) {
  if (clientWidth <= 0 || clientHeight <= 0) return;
  clientWidth_ = clientWidth;
  clientHeight_ = clientHeight;
  Apply();
}

void TPLViewContext::Apply() {
  if (clientWidth_ <= 0 || clientHeight_ <= 0 || pixels_ == 0) return;
  // For 10 document units per 4 pixels, a client area of 800×600 maps to a 2000×1500 window.
  double factor = static_cast<double>(docUnits_) / pixels_;
  SetWindow({0, 0, static_cast<int>(std::lround(clientWidth_ * factor)),
             static_cast<int>(std::lround(clientHeight_ * factor))});
  SetViewport({0, 0, clientWidth_, clientHeight_});
}

}  // namespace tolvek
