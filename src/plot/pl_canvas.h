// The drawing surface the page-layout engine and the charts paint on, in device pixels. The
// Qt side implements it on a QPainter (printer, PDF file, widget or image); tests implement it
// with fixed metrics and a record of the calls, so that layout results are exact numbers.
// A canvas is used from one thread, the one that paints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvek {

struct TPLPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TPLPoint&) const = default;
};

struct TPLSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const TPLSize&) const = default;
};

// A rectangle by its corners; right and bottom are exclusive when it clips.
struct TPLRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const TPLRect&) const = default;
};

// Font style bits, as scripts give them.
enum TPLFontStyle : unsigned { fsBold = 0x1, fsItalic = 0x10, fsUnderline = 0x100 };

enum class TPLPenStyle { psSolid, psDot };

// Colours as 0xRRGGBB.
using TPLColor = uint32_t;
inline constexpr TPLColor clBlack = 0x000000;
inline constexpr TPLColor clWhite = 0xFFFFFF;

// Metrics of the selected font in pixels. Internal leading is the part of the height above
// the accents that the font reserves.
struct TPLFontMetrics {
  int height = 0;
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;
};

class TPLCanvas {
public:
  virtual ~TPLCanvas() = default;

  // Device resolution in pixels per inch; fonts are sized through the vertical one.
  virtual int PixelsPerInchX() const = 0;
  virtual int PixelsPerInchY() const = 0;

  // Selects the font for the following extents, metrics and texts. `pointSize` is at least 1.
  virtual void SelectFont(const std::string& name, int pointSize, unsigned style) = 0;
  virtual TPLFontMetrics FontMetrics() = 0;
  virtual TPLSize TextExtent(std::string_view text) = 0;
  virtual void SetTextColor(TPLColor color) = 0;
  // Writes `text` with its top-left corner at (x, y).
  virtual void TextOut(int x, int y, std::string_view text) = 0;

  // A width of 0 or 1 is the thinnest line the device draws.
  virtual void SelectPen(int width, TPLColor color, TPLPenStyle style) = 0;
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  // Lines through `count` points; one call so that a device can draw them in one go.
  virtual void Polyline(const TPLPoint* points, size_t count) {
    if (count == 0) return;
    MoveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < count; ++i) LineTo(points[i].x, points[i].y);
  }
  virtual void FillRect(const TPLRect& rect, TPLColor color) = 0;

  // Clips to `rect` intersected with the clip in force; PopClip brings the previous one
  // back, so nested boxes keep the clip of the box around them.
  virtual void PushClip(const TPLRect& rect) = 0;
  virtual void PopClip() = 0;
};

}  // namespace tolvek
