/*
 * Converts a font's size in document units to a canvas point size, and reads the font's metrics
 * and blank width back into document units. Pens convert their width to device pixels on the
 * measure pass.
 */
#include "plot/pl_font.h"

#include "plot/pl_context.h"

namespace tolvek {

int TPLFont::PointSizeFor(TPLContext& context) const {
  int ppi = context.Canvas().PixelsPerInchY();
  // Device pixels × 72 / pixels per inch; for example, 60 px at 300 ppi gives 14 points
  // (truncated). The product is widened to 64 bits first.
  int points = ppi > 0 ? static_cast<int>(static_cast<int64_t>(context.LengthToDeviceY(size)) * 72 / ppi) : 0;
  // A canvas without a resolution, or a size that rounds down to 0, still gets 1 point.
  return points > 0 ? points : 1;
}

void TPLFont::Select(TPLContext& context) {
  // A font that was never measured gets its point size here, so painting before measuring still
  // selects a size.
  if (pointSize <= 0) pointSize = PointSizeFor(context);
  context.Canvas().SelectFont(name, pointSize, style);
}

void TPLFont::Process(TPLPass pass, TPLContext& context) {
  if (pass != TPLPass::ppMeasure) return;
  pointSize = PointSizeFor(context);
  TPLCanvas& canvas = context.Canvas();
  canvas.SelectFont(name, pointSize, style);
  TPLFontMetrics device = canvas.FontMetrics();
  metrics.height = context.LengthToDocY(device.height);
  metrics.ascent = context.LengthToDocY(device.ascent);
  metrics.descent = context.LengthToDocY(device.descent);
  metrics.internalLeading = context.LengthToDocY(device.internalLeading);
  // The width of one blank becomes the gap that text puts after a word.
  blankWidth = context.LengthToDocX(canvas.TextExtent(" ").cx);
}

void TPLPen::Process(TPLPass pass, TPLContext& context) {
  if (pass == TPLPass::ppMeasure) deviceWidth = context.LengthToDeviceX(width);
}

}  // namespace tolvek
